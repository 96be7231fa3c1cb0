// A desktop notification when polling sees the tracked order's status change while the window
// is not in front.

export function shouldNotifyStatusChange(previous: string, next: string, windowFocused: boolean): boolean {
  return !windowFocused && previous.trim() !== "" && next.trim() !== "" && previous.trim() !== next.trim();
}

export interface StatusNotification {
  title: string;
  body: string;
  onClick: () => void;
}

export function orderNotification(exchangeId: string, statusText: string, onClick: () => void): StatusNotification {
  return {
    title: "订单状态更新",
    body: exchangeId ? `订单 ${exchangeId}：${statusText}` : `订单状态：${statusText}`,
    onClick,
  };
}

/**
 * Asks for the notification permission when it is still unset. Engines prompt only from a user's
 * own click, so this runs first thing in the handlers of the buttons that start tracking an order.
 */
export function askStatusNotificationPermission(): void {
  if (typeof Notification === "undefined" || Notification.permission !== "default") return;
  Notification.requestPermission().catch(() => undefined);
}

/** Shows the notification through Web Notifications once the user has allowed them. */
export function showStatusNotification(notification: StatusNotification): boolean {
  if (typeof Notification === "undefined" || Notification.permission !== "granted") return false;
  const shown = new Notification(notification.title, { body: notification.body, tag: "korvel-order-status" });
  shown.onclick = () => {
    window.focus();
    notification.onClick();
    shown.close();
  };
  return true;
}
