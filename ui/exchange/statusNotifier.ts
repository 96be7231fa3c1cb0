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

/**
 * Notification servers read the body as markup (links, images, bold), and the service's texts may
 * carry any of it: tags are dropped, and the characters markup is made of become their full-width
 * forms, which read the same and mean nothing to a server with or without markup.
 */
function notificationText(text: string): string {
  return text
    .replace(/<[a-z/!?][^>]*>?/gi, "")
    .replace(/[&<>]/g, (c) => ({ "&": "＆", "<": "＜", ">": "＞" })[c] ?? c)
    .replace(/\s+/g, " ")
    .trim();
}

export function orderNotification(exchangeId: string, statusText: string, onClick: () => void): StatusNotification {
  const id = notificationText(exchangeId);
  const status = notificationText(statusText);
  return {
    title: "订单状态更新",
    body: id ? `订单 ${id}：${status}` : `订单状态：${status}`,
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
