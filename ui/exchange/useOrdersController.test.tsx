import { act, renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { clearSiteSession } from "../core/siteSession";
import { installService, RawAnswer } from "../testing/exchangeService";
import type { ScriptedService } from "../testing/exchangeService";
import { fixture } from "./fixtures/load";
import { recentOrdersKey } from "./recentOrders";
import { useOrdersController } from "./useOrdersController";
import type { OrdersControllerOptions } from "./useOrdersController";

const hash = "0f1e2d3c4b5a69788796a5b4c3d2e1f0";
const page = (name: string) => fixture(`status-${name}.html`);
// A waiting page that shows neither the order number nor the e-mail.
const bare = (seconds: number, status = "等待付款") =>
  `<div class="check_payment_hash" data-hash="${hash}" data-time="${seconds}"></div><div class="bid_status">${status}</div>`;

let service: ScriptedService | undefined;
let visibility: DocumentVisibilityState = "visible";
beforeEach(() => {
  vi.useFakeTimers();
  visibility = "visible";
  Object.defineProperty(document, "visibilityState", { configurable: true, get: () => visibility });
});
afterEach(() => {
  service?.bridge.uninstall();
  service = undefined;
  clearSiteSession();
  vi.useRealTimers();
});

function setVisibility(state: DocumentVisibilityState) {
  visibility = state;
  document.dispatchEvent(new Event("visibilitychange"));
}

function start(refreshAnswers: unknown[], lookup: unknown = { status: "success", html: page("new"), exchange_id: "1026" }) {
  service = installService({
    checkstatusform: () => (typeof lookup === "function" ? (lookup as () => unknown)() : lookup),
    refresh_status_bids: () => {
      const next = refreshAnswers.shift();
      // A text is thrown the way the host fails a command.
      if (next instanceof Error || typeof next === "string") throw next;
      return next ?? { status: "success", response: page("new") };
    },
  });
  const opts: OrdersControllerOptions = { setIsBusy: vi.fn(), showNotice: vi.fn(), clearNotice: vi.fn(), onContactFromOrder: vi.fn() };
  const view = renderHook(() => useOrdersController(opts));
  return { ...view, opts, refreshes: () => service!.bodies("refresh_status_bids").length };
}

async function lookUp(result: { current: ReturnType<typeof useOrdersController> }, id = "1026", email = "buyer@example.com") {
  act(() => result.current.setOrderForm({ exchange_id: id, email }));
  await act(() => result.current.handleCheckOrderStatus());
}

describe("polling", () => {
  it("polls with the page's period, only while visible, the first step one full period after showing again", async () => {
    const { result, refreshes } = start([]);
    await lookUp(result);
    expect([result.current.orderPollingState, result.current.orderHash]).toEqual(["polling", hash]);
    expect(service!.bodies("refresh_status_bids")).toEqual([]);
    await act(() => vi.advanceTimersByTimeAsync(14_900));
    expect(refreshes()).toBe(0);
    await act(() => vi.advanceTimersByTimeAsync(100));
    expect(refreshes()).toBe(1);
    expect(service!.bodies("refresh_status_bids")[0].get("hashed")).toBe(hash);
    expect(service!.bridge.requestUrls().filter((url) => url.includes("refresh_status_bids"))[0]).toContain("&lang=zh&auto_check=1");

    act(() => setVisibility("hidden"));
    await act(() => vi.advanceTimersByTimeAsync(60_000));
    expect(refreshes()).toBe(1);
    act(() => setVisibility("visible"));
    await act(() => vi.advanceTimersByTimeAsync(14_000));
    expect(refreshes()).toBe(1);
    await act(() => vi.advanceTimersByTimeAsync(1_000));
    expect(refreshes()).toBe(2);
  });

  it("stops at a terminal status", async () => {
    const { result, refreshes } = start([
      { status: "success", response: page("paid") },
      { status: "success", response: page("success"), url: `/zh/orderstatus/?hashed=${hash}` },
    ]);
    await lookUp(result);
    await act(() => vi.advanceTimersByTimeAsync(15_000));
    expect([result.current.orderStatus.statusText, result.current.orderOverview.tone]).toEqual(["已收到付款", "active"]);
    await act(() => vi.advanceTimersByTimeAsync(15_000));
    expect([result.current.orderStatus.statusText, result.current.orderPollingState]).toEqual(["订单已完成", "stopped"]);
    expect(result.current.orderHash).toBe(hash);
    await act(() => vi.advanceTimersByTimeAsync(120_000));
    expect(refreshes()).toBe(2);
    expect(result.current.recentOrders[0]).toMatchObject({ key: hash, statusText: "订单已完成", source: "refreshed" });
  });

  it("a poll still under way when another order is looked up does not overwrite that order", async () => {
    const otherHash = "a1".repeat(16);
    const lookups = [
      { status: "success", html: page("new"), exchange_id: "1026" },
      { status: "success", html: bare(10, "处理中").replace(hash, otherHash), exchange_id: "1030" },
    ];
    let answerPoll: (answer: unknown) => void = () => {};
    const { result, refreshes } = start([new Promise((resolve) => (answerPoll = resolve))], () => lookups.shift());
    await lookUp(result);
    await act(() => vi.advanceTimersByTimeAsync(15_000));
    expect(refreshes()).toBe(1);
    await lookUp(result, "1030", "other@example.com");
    expect([result.current.orderHash, result.current.orderStatus.statusText]).toEqual([otherHash, "处理中"]);
    await act(async () => {
      answerPoll({ status: "success", response: page("paid") });
      await vi.advanceTimersByTimeAsync(0);
    });
    expect([result.current.orderHash, result.current.orderStatus.statusText]).toEqual([otherHash, "处理中"]);
  });

  it("a failed refresh keeps the status and details and ends polling with the state error", async () => {
    const { result, refreshes } = start([{ status: "error", status_text: "busy" }, { status: "success" }]);
    await lookUp(result);
    const before = result.current.orderStatus;
    await act(() => vi.advanceTimersByTimeAsync(15_000));
    expect(result.current.orderStatus).toBe(before);
    expect(result.current.orderPollingState).toBe("error");
    expect(result.current.orderOverview).toMatchObject({ tone: "danger", canRefresh: true, pollingLabel: "刷新异常" });
    await act(() => vi.advanceTimersByTimeAsync(60_000));
    expect(refreshes()).toBe(1);

    // A manual refresh is still possible; an answer without a page fails the same way.
    await act(() => result.current.handleManualOrderRefresh());
    expect([result.current.orderStatus, result.current.orderPollingState]).toEqual([before, "error"]);
    expect(refreshes()).toBe(2);
  });
});

describe("unreadable polling answers", () => {
  const unreadable = new RawAnswer("<html><body>502 Bad Gateway</body></html>");

  it("a stray one is skipped and polling goes on; three in a row end it", async () => {
    const { result, refreshes } = start([
      unreadable,
      { status: "success", response: bare(15, "处理中") },
      unreadable,
      unreadable,
      unreadable,
    ]);
    await lookUp(result);
    await act(() => vi.advanceTimersByTimeAsync(15_000));
    expect([refreshes(), result.current.orderPollingState]).toEqual([1, "polling"]);
    await act(() => vi.advanceTimersByTimeAsync(15_000));
    expect([refreshes(), result.current.orderStatus.statusText]).toEqual([2, "处理中"]);
    await act(() => vi.advanceTimersByTimeAsync(30_000));
    expect([refreshes(), result.current.orderPollingState]).toEqual([4, "polling"]);
    await act(() => vi.advanceTimersByTimeAsync(15_000));
    expect([refreshes(), result.current.orderPollingState]).toEqual([5, "error"]);
  });
});

describe("a reload", () => {
  it("goes on tracking the order it followed, with its status, and polls again", async () => {
    const first = start([]);
    await lookUp(first.result);
    const status = first.result.current.orderStatus;
    first.unmount();
    service!.bridge.uninstall();

    const { result, refreshes } = start([{ status: "success", response: bare(15, "处理中") }]);
    expect([result.current.orderHash, result.current.orderStatus, result.current.orderPollingState]).toEqual([hash, status, "polling"]);
    expect(result.current.orderOverview.toneLabel).not.toBe("未查询");
    await act(() => vi.advanceTimersByTimeAsync(15_000));
    expect(refreshes()).toBe(1);
    expect(result.current.orderStatus.statusText).toBe("处理中");
    // The order keeps its own number through the refresh after the reload.
    expect(result.current.recentOrders[0]).toMatchObject({ exchangeId: "1026", source: "refreshed" });
  });
});

describe("an unreachable service", () => {
  const unreachable = "Backend request failed for /premium_site_action-refresh_status_bids.html: Couldn't connect to server";

  it("polling waits it out more slowly each time, says so once on the card, and picks up by itself", async () => {
    const { result, opts, refreshes } = start([unreachable, unreachable, unreachable, { status: "success", response: page("paid") }]);
    await lookUp(result);
    const notices = vi.mocked(opts.showNotice).mock.calls.length;
    const before = result.current.orderStatus;
    await act(() => vi.advanceTimersByTimeAsync(15_000));
    expect([refreshes(), result.current.orderPollingState]).toEqual([1, "offline"]);
    expect(result.current.orderStatus).toBe(before);
    expect(result.current.orderOverview).toMatchObject({ pollingLabel: "无法连接服务", shouldContactSupport: false, canRefresh: true });
    expect(result.current.orderOverview.connectionText).toContain("约 30 秒后");
    // The period doubles (15 s → 30 s) up to the cap, instead of a try every 15 s.
    await act(() => vi.advanceTimersByTimeAsync(29_900));
    expect(refreshes()).toBe(1);
    await act(() => vi.advanceTimersByTimeAsync(100));
    expect(refreshes()).toBe(2);
    await act(() => vi.advanceTimersByTimeAsync(60_000));
    expect(refreshes()).toBe(4);
    expect([result.current.orderStatus.statusText, result.current.orderPollingState]).toEqual(["已收到付款", "polling"]);
    expect(result.current.orderOverview.connectionText).toBe("");
    expect(vi.mocked(opts.showNotice).mock.calls.length).toBe(notices);
    // Back to the page's own period.
    await act(() => vi.advanceTimersByTimeAsync(15_000));
    expect(refreshes()).toBe(5);
  });
});

describe("taking answers", () => {
  it.each<[string, unknown]>([
    ["refused", { status: "error", status_text: "未找到该订单，请检查订单号和邮箱。" }],
    ["accepted without an order", { status: "success" }],
    ["not answered", "Backend request failed for /premium_site_action-checkstatusform.html: Couldn't connect to server"],
  ])("a lookup %s touches only the lookup: the tracked order's card and polling go on", async (_name, failing) => {
    let lookup: unknown = { status: "success", html: page("new"), exchange_id: "1026" };
    const { result, opts, refreshes } = start([], () => {
      if (typeof lookup === "string") throw lookup;
      return lookup;
    });
    await lookUp(result);
    const tracked = { status: result.current.orderStatus, hash: result.current.orderHash, list: result.current.recentOrders };
    lookup = failing;
    await lookUp(result, "1", "a@b.cn");
    expect(vi.mocked(opts.showNotice).mock.lastCall?.[0]).toMatchObject({ origin: "order-lookup" });
    expect([result.current.orderStatus, result.current.orderHash, result.current.recentOrders]).toEqual([
      tracked.status,
      tracked.hash,
      tracked.list,
    ]);
    expect(result.current.orderPollingState).toBe("polling");
    expect(result.current.orderOverview.shouldContactSupport).toBe(false);
    await act(() => vi.advanceTimersByTimeAsync(15_000));
    expect(refreshes()).toBe(1);
  });

  it.each<[string, Record<string, unknown>, string]>([
    ["a refused order", { status: "error" }, "订单请求被拒绝，请稍后重试。"],
    ["an accepted answer without an order", { status: "success" }, "服务的回答里没有订单信息，订单状态未更新。"],
  ])("%s while another order is tracked changes nothing", async (_name, answer, text) => {
    const { result, opts } = start([]);
    await lookUp(result);
    const tracked = { status: result.current.orderStatus, hash: result.current.orderHash, list: result.current.recentOrders };
    const stored = localStorage.getItem(recentOrdersKey);
    let taken = true;
    act(() => {
      taken = result.current.handleOrderResponse(answer, "订单已提交", "created", { exchangeId: "", email: "x@y.z" });
    });
    expect(taken).toBe(false);
    expect(opts.showNotice).toHaveBeenLastCalledWith({ tone: "error", text, origin: "create-bid" });
    expect([result.current.orderStatus, result.current.orderHash, result.current.recentOrders]).toEqual([
      tracked.status,
      tracked.hash,
      tracked.list,
    ]);
    expect(localStorage.getItem(recentOrdersKey)).toBe(stored);
    expect(result.current.orderPollingState).toBe("polling");
  });

  it("a created order keeps its own number and e-mail through polling, whatever the lookup form holds", async () => {
    const { result } = start([{ status: "success", response: bare(5, "处理中") }]);
    act(() => {
      result.current.handleOrderResponse({ status: "success", html: bare(5), exchange_id: "1030" }, "订单已提交", "created", {
        exchangeId: "",
        email: "own@example.com",
      });
    });
    expect(result.current.recentOrders[0]).toMatchObject({ exchangeId: "1030", email: "own@example.com", source: "created" });
    act(() => result.current.setOrderForm({ exchange_id: "9999", email: "someone@else.io" }));
    await act(() => vi.advanceTimersByTimeAsync(5_000));
    expect(result.current.recentOrders).toHaveLength(1);
    expect(result.current.recentOrders[0]).toMatchObject({
      exchangeId: "1030",
      email: "own@example.com",
      statusText: "处理中",
      source: "refreshed",
    });
    expect(JSON.parse(localStorage.getItem(recentOrdersKey)!)[0].exchangeId).toBe("1030");
  });

  it("a created order whose answer has a page but no hash never takes over the tracked order", async () => {
    const { result, opts } = start([]);
    await lookUp(result);
    const tracked = { status: result.current.orderStatus, hash: result.current.orderHash, first: result.current.recentOrders[0] };
    let taken = false;
    act(() => {
      taken = result.current.handleOrderResponse(
        { status: "success", status_text: "订单 #2001 已创建", html: '<div class="bid_status">等待付款</div>' },
        "订单已提交",
        "created",
        { exchangeId: "", email: "own@example.com" },
      );
    });
    expect(taken).toBe(true);
    expect([result.current.orderStatus, result.current.orderHash]).toEqual([tracked.status, tracked.hash]);
    expect(result.current.recentOrders.map((order) => [order.key, order.exchangeId, order.hash])).toEqual([
      ["2001:own@example.com", "2001", ""],
      [tracked.hash, tracked.first!.exchangeId, tracked.hash],
    ]);
    expect(result.current.recentOrders[1]).toEqual(tracked.first);
    expect(result.current.orderForm).toEqual({ exchange_id: "2001", email: "own@example.com" });
    expect(vi.mocked(opts.showNotice).mock.lastCall?.[0].text).toBe(
      "订单 #2001 已创建，但服务没有返回跟踪信息：查询这笔订单后即可跟踪它的状态。",
    );
  });

  it("a looked-up order is remembered with the lookup that was sent, not what is typed afterwards", async () => {
    const { result } = start([], { status: "success", html: bare(10) });
    act(() => result.current.setOrderForm({ exchange_id: " 1026 ", email: "buyer@example.com" }));
    const pending = act(() => result.current.handleCheckOrderStatus());
    act(() => result.current.setOrderForm({ exchange_id: "7", email: "other@x.io" }));
    await pending;
    expect(result.current.recentOrders[0]).toMatchObject({ exchangeId: "1026", email: "buyer@example.com", source: "queried" });
  });
});

describe("recent orders and copies", () => {
  it("a recent order refills the lookup and becomes the tracked hash; clearing empties the storage", async () => {
    const { result, opts } = start([]);
    await lookUp(result);
    act(() => result.current.setOrderForm({ exchange_id: "", email: "" }));
    act(() => result.current.applyRecentOrder(result.current.recentOrders[0]));
    expect([result.current.orderForm, result.current.orderHash]).toEqual([{ exchange_id: "1026", email: "buyer@example.com" }, hash]);
    expect(opts.showNotice).toHaveBeenLastCalledWith({ tone: "info", text: "已回填最近订单，可直接刷新状态。" });
    act(() => result.current.clearRecentOrders());
    expect([result.current.recentOrders, localStorage.getItem(recentOrdersKey)]).toEqual([[], "[]"]);
  });

  it("the primary action of a waiting order with payment details copies them", async () => {
    const writeText = vi.fn(async (_text: string) => {});
    Object.defineProperty(navigator, "clipboard", { configurable: true, value: { writeText } });
    const { result, opts } = start([]);
    await lookUp(result);
    expect(result.current.orderOverview).toMatchObject({ nextAction: "copy-payment", nextActionLabel: "复制付款信息", paymentCount: 3 });
    await act(async () => result.current.handleOrderPrimaryAction());
    expect(writeText.mock.calls[0][0].split("\n")).toEqual([
      "收款账户 (Alipay): pay.cny@zentiro.example",
      "收款人: Zentiro Trading Ltd.",
      "您的收款地址: TQ7eJ2m3yXH8sZ1p9cVbN4kLr6wFdA5gUt",
    ]);
    expect(opts.showNotice).toHaveBeenLastCalledWith({ tone: "success", text: "付款/收款信息 已复制。" });
  });

  it("hands the order to support with its number and e-mail", async () => {
    const { result, opts } = start([]);
    act(() => result.current.handleContactFromOrder());
    expect(opts.showNotice).toHaveBeenLastCalledWith({ tone: "info", text: "请先输入订单号或邮箱，我会帮你带到反馈表单。" });
    await lookUp(result);
    act(() => result.current.handleContactFromOrder());
    expect(opts.onContactFromOrder).toHaveBeenCalledWith("1026", "buyer@example.com");
  });
});
