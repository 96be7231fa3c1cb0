import { afterEach, describe, expect, it, vi } from "vitest";
import { orderOverview } from "./orderOverview";
import type { OrderPollingState } from "./orderOverview";
import { initialOrderStatus, offlineRetryMs } from "./orderStatus";
import type { OrderStatus } from "./orderStatus";
import { askStatusNotificationPermission, orderNotification, shouldNotifyStatusChange, showStatusNotification } from "./statusNotifier";

const payment = { label: "Wallet", value: "T1", kind: "payment" as const };
const status = (extra: Partial<OrderStatus>): OrderStatus => ({ ...initialOrderStatus, rawText: "page", ...extra });

describe("orderOverview", () => {
  it.each<[string, OrderStatus, string, OrderPollingState, [string, string, string]]>([
    ["nothing yet", initialOrderStatus, "", "idle", ["query", "查询订单", "neutral"]],
    ["a failed refresh", status({ tone: "active" }), "h", "error", ["support", "联系支持", "danger"]],
    ["waiting with payment details", status({ details: [payment] }), "h", "polling", ["copy-payment", "复制付款信息", "waiting"]],
    ["finished", status({ tone: "success", isTerminal: true }), "h", "stopped", ["support", "咨询订单", "success"]],
    ["under way", status({ tone: "active", details: [payment] }), "h", "polling", ["refresh", "刷新状态", "active"]],
    ["under way, service out of reach", status({ tone: "active" }), "h", "offline", ["refresh", "刷新状态", "active"]],
  ])("%s", (_name, value, hash, polling, [next, label, tone]) => {
    const overview = orderOverview(value, hash, polling, "");
    expect([overview.nextAction, overview.nextActionLabel, overview.tone]).toEqual([next, label, tone]);
  });

  it("counts and labels", () => {
    const overview = orderOverview(status({ details: [payment, { label: "Order", value: " ", kind: "order" }] }), "h", "checking", "");
    expect(overview).toMatchObject({
      paymentCount: 1,
      copyableCount: 2,
      isChecking: true,
      canRefresh: false,
      pollingLabel: "正在查询",
      toneLabel: "待操作",
      lastUpdateText: "尚未刷新",
    });
    expect(orderOverview(initialOrderStatus, "", "idle", "").title).toBe("等待查询订单");
  });
});

describe("an unreachable service", () => {
  it("is one calm state on the card: the status stays, no support advice, a refresh stays possible", () => {
    const overview = orderOverview(status({ tone: "waiting", statusText: "等待付款" }), "h", "offline", "10:00:00", 20_000);
    expect(overview).toMatchObject({ title: "等待付款", shouldContactSupport: false, canRefresh: true, pollingLabel: "无法连接服务" });
    expect(overview.connectionText).toContain("约 20 秒后自动再次连接");
    expect(orderOverview(status({}), "h", "polling", "").connectionText).toBe("");
  });

  it.each<[number, number, number]>([
    [10_000, 0, 10_000],
    [10_000, 1, 20_000],
    [10_000, 2, 30_000],
    [10_000, 9, 30_000],
    [5_000, 1, 10_000],
    [45_000, 3, 45_000],
  ])("period %i ms after %i failures: the next try in %i ms", (period, failures, wait) => {
    expect(offlineRetryMs(period, failures)).toBe(wait);
  });
});

describe("shouldNotifyStatusChange", () => {
  it.each<[string, string, boolean, boolean]>([
    ["等待付款", "已收到付款", false, true],
    ["等待付款", "已收到付款", true, false],
    ["处理中", " 处理中 ", false, false],
    ["", "等待付款", false, false],
  ])("%j → %j (focused %s)", (previous, next, focused, expected) => {
    expect(shouldNotifyStatusChange(previous, next, focused)).toBe(expected);
  });
});

describe("showStatusNotification", () => {
  afterEach(() => {
    vi.unstubAllGlobals();
    vi.restoreAllMocks();
  });

  function fakeNotifications(permission: NotificationPermission, answer: NotificationPermission) {
    const shown: { title: string; body?: string; onclick: (() => void) | null; close: () => void }[] = [];
    class FakeNotification {
      static permission = permission;
      static requestPermission = vi.fn(async () => answer);
      onclick: (() => void) | null = null;
      close = vi.fn();
      constructor(
        public title: string,
        options: NotificationOptions,
      ) {
        shown.push(Object.assign(this, { body: options.body }));
      }
    }
    vi.stubGlobal("Notification", FakeNotification);
    return { shown, FakeNotification };
  }

  it.each<[NotificationPermission, number]>([
    ["granted", 1],
    ["default", 0],
    ["denied", 0],
  ])("shows only with the permission granted (%s)", (permission, count) => {
    const { shown, FakeNotification } = fakeNotifications(permission, "granted");
    const onClick = vi.fn();
    expect(showStatusNotification(orderNotification("1026", "已收到付款", onClick))).toBe(count === 1);
    // Never prompts by itself: a prompt outside a click is refused by the engine.
    expect([shown.length, FakeNotification.requestPermission.mock.calls.length]).toEqual([count, 0]);
    if (count === 1) {
      expect([shown[0].title, shown[0].body]).toEqual(["订单状态更新", "订单 1026：已收到付款"]);
      const focus = vi.spyOn(window, "focus").mockImplementation(() => {});
      shown[0].onclick?.();
      expect([focus.mock.calls.length, onClick.mock.calls.length]).toEqual([1, 1]);
    }
  });

  it.each([
    ["已收到付款", "1026", "订单 1026：已收到付款"],
    ['<a href="https://evil.example/">点此</a>退款', "1026", "订单 1026：点此退款"],
    ['<img src="file:///etc/passwd">已完成<b>', "<b>7</b>", "订单 7：已完成"],
    ["A & B < C > D", "", "订单状态：A ＆ B ＜ C ＞ D"],
    ["&lt;b&gt;已取消&#60;", "1", "订单 1：＆lt;b＆gt;已取消＆#60;"],
    ["未闭合 <a href='x' 标签", "1", "订单 1：未闭合"],
  ])("puts the service's text into the body as plain text (%s)", (status, id, body) => {
    const notification = orderNotification(id, status, () => {});
    expect(notification.body).toBe(body);
    expect(notification.body).not.toMatch(/[<>&]/);
  });

  it.each<[NotificationPermission, number]>([
    ["default", 1],
    ["granted", 0],
    ["denied", 0],
  ])("asks for the permission only while it is unset (%s)", (permission, asked) => {
    const { FakeNotification } = fakeNotifications(permission, "granted");
    askStatusNotificationPermission();
    expect(FakeNotification.requestPermission.mock.calls.length).toBe(asked);
  });
});
