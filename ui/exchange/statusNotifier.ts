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

/** Shows the notification through Web Notifications; asks for the permission once when unset. */
export async function showStatusNotification(notification: StatusNotification): Promise<boolean> {
  if (typeof Notification === "undefined") return false;
  let permission = Notification.permission;
  if (permission === "default") {
    try {
      permission = await Notification.requestPermission();
    } catch {
      return false;
    }
  }
  if (permission !== "granted") return false;
  const shown = new Notification(notification.title, { body: notification.body, tag: "korvel-order-status" });
  shown.onclick = () => {
    window.focus();
    notification.onClick();
    shown.close();
  };
  return true;
}
