import { act, renderHook, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { deferred } from "../testing/fakeBridge";
import type { Deferred } from "../testing/fakeBridge";
import { clearSiteSession } from "../core/siteSession";
import { installService } from "../testing/exchangeService";
import type { ActionHandler, ScriptedService } from "../testing/exchangeService";
import { fixture } from "./fixtures/load";
import { defaultDirection } from "./catalog";
import { recentOrdersKey } from "./recentOrders";
import { useExchangeController } from "./useExchangeController";
import type { ExchangeControllerOptions } from "./useExchangeController";

let service: ScriptedService | undefined;
afterEach(() => {
  service?.bridge.uninstall();
  service = undefined;
  clearSiteSession();
  vi.useRealTimers();
});

function options(overrides: Partial<ExchangeControllerOptions> = {}): ExchangeControllerOptions {
  return {
    activeTab: "orders",
    isAuthenticated: true,
    isBusy: false,
    setIsBusy: vi.fn(),
    showNotice: vi.fn(),
    clearNotice: vi.fn(),
    setCaptchaImages: vi.fn(),
    setCaptchaState: vi.fn(),
    applyCaptchaResponse: vi.fn(),
    kycApproved: false,
    onKycRequired: vi.fn(),
    onOrderCreated: vi.fn(),
    onCheckUnknownOrder: vi.fn(),
    ...overrides,
  };
}

const pages = {
  "/exchange-ALPCNY-to-USDTTRC/index.html": () => fixture("exchange-154.html"),
  "/exchange-ALPCNY-TO-ZENCOIN/index.html": () => fixture("exchange-57-kyc.html"),
};

function start(actions: Record<string, ActionHandler>, overrides: Partial<ExchangeControllerOptions> = {}) {
  service = installService(actions, pages);
  const opts = options(overrides);
  const view = renderHook((props: ExchangeControllerOptions) => useExchangeController(props), { initialProps: opts });
  return { ...view, opts };
}

describe("live calculation", () => {
  beforeEach(() => vi.useFakeTimers());

  it("three keystrokes within 500 ms make one call, for the final amount", async () => {
    const { result } = start({ exchange_calculator: (body) => ({ sum2: `got ${body.get("sum")}`, course_html: "<b>1</b> CNY" }) });
    await act(() => vi.advanceTimersByTimeAsync(600));
    const before = service!.bodies("exchange_calculator").length;
    for (const text of ["3", "30", "300"]) {
      act(() => result.current.handleAmountChange(text));
      await act(() => vi.advanceTimersByTimeAsync(150));
    }
    expect(result.current.receiveAmount).toBe("39.7351");
    expect(result.current.calculation.source).toBe("catalog");
    await act(() => vi.advanceTimersByTimeAsync(500));
    const calls = service!.bodies("exchange_calculator").slice(before);
    expect(calls.map((body) => [body.get("id"), body.get("sum"), body.get("dej"), body.get("cd")])).toEqual([["154", "300", "1", ""]]);
    expect(result.current.receiveAmount).toBe("got 300");
    expect(result.current.calculation).toMatchObject({ rateText: "1 CNY", source: "backend" });
  });

  it("drops a late answer for an older amount, and an invalid amount makes no call", async () => {
    const waiting = new Map<string, Deferred<unknown>>();
    const { result } = start({
      exchange_calculator: (body) => {
        const call = deferred<unknown>();
        waiting.set(body.get("sum")!, call);
        return call.promise;
      },
    });
    act(() => result.current.handleAmountChange("500"));
    await act(() => vi.advanceTimersByTimeAsync(600));
    act(() => result.current.handleAmountChange("600"));
    await act(() => vi.advanceTimersByTimeAsync(600));
    await act(async () => {
      waiting.get("600")!.resolve({ sum2: "new" });
      waiting.get("500")!.resolve({ sum2: "old" });
    });
    expect(result.current.receiveAmount).toBe("new");

    act(() => result.current.handleAmountChange("50"));
    await act(() => vi.advanceTimersByTimeAsync(2000));
    expect(result.current.amountError).toBe("该方向最低发送 200 CNY。");
    expect([...waiting.keys()]).not.toContain("50");
  });

  it("the sheet and the rate grid show the service's reserve for a direction, also after switching back to it", async () => {
    const { result } = start({
      exchange_calculator: (body) => (body.get("id") === "154" ? { reserve_html: "<b>1551.1524</b> USDT" } : { reserve_html: "" }),
    });
    await act(() => vi.advanceTimersByTimeAsync(600));
    const direction154 = result.current.selectedDirection;
    expect(result.current.calculation.reserveText).toBe("1551.1524 USDT");
    expect(result.current.reserveOf(direction154)).toBe("1551.1524 USDT");

    const btc = result.current.directions.find((direction) => direction.id === "47")!;
    act(() => result.current.selectDirection(btc));
    await act(() => vi.advanceTimersByTimeAsync(600));
    expect(result.current.calculation.reserveText).toBe("8.055335 BTC");
    act(() => result.current.selectDirection(direction154));
    // Before its own answer comes back the grid already shows the service's figure, not the catalog's.
    expect(result.current.calculation).toMatchObject({ reserveText: "1551.1524 USDT", source: "catalog" });
  });

  it("signed out: local values only, no call", async () => {
    const { result } = start({}, { isAuthenticated: false });
    act(() => result.current.handleAmountChange("2000"));
    await act(() => vi.advanceTimersByTimeAsync(2000));
    expect(result.current.receiveAmount).toBe("264.9007");
    expect(result.current.orderFormState).toBe("idle");
    expect(service!.bridge.calls).toEqual([]);
  });
});

describe("direction sheet", () => {
  it("choosing give asset 13 loads its rows from the response shape; the get filter becomes all", async () => {
    const { result } = start({ table1_change: () => ({ status: "success", response: fixture("directions-13.html") }) });
    await act(() => result.current.selectGiveAsset("13"));
    expect(service!.bodies("table1_change").map((body) => body.get("id"))).toEqual(["13"]);
    expect(result.current.directionGiveFilter).toBe("13");
    expect(result.current.directionGetFilter).toBe("all");
    expect(result.current.filteredDirections.length).toBeGreaterThan(0);
    expect(result.current.filteredDirections.every((direction) => direction.give.label === "Bitcoin BTC")).toBe(true);
    expect(result.current.isDirectionChanging).toBe(false);
  });

  it.each<[string, unknown, string]>([
    ["a refusal shows its text", { status: "error", status_text: "暂无方向" }, "暂无方向"],
    ["an empty fragment", { status: "success", html: " " }, "无法加载该发送资产的兑换方向。"],
  ])("%s", async (_name, answer, text) => {
    const { result, opts } = start({ table1_change: () => answer });
    await act(() => result.current.selectGiveAsset("16"));
    expect(opts.showNotice).toHaveBeenLastCalledWith({ tone: "error", text });
    expect(result.current.loadedDirections).toEqual([]);
    // The sheet says the load failed (not that the filters match nothing) until a load succeeds.
    expect(result.current.directionLoadError).toBe(text);
    service!.bridge.uninstall();
    service = installService({ table1_change: () => ({ status: "success", response: fixture("directions-13.html") }) });
    await act(() => result.current.selectGiveAsset("16"));
    expect(result.current.directionLoadError).toBe("");
  });

  it("closing without a choice resets the filters and the search", async () => {
    const { result } = start({ table1_change: () => ({ status: "success", html: "<p></p>" }) });
    act(() => {
      result.current.setIsDirectionPickerOpen(true);
      result.current.setDirectionSearch("btc");
      result.current.selectGetAsset("77");
    });
    act(() => result.current.closeDirectionPicker());
    expect([result.current.isDirectionPickerOpen, result.current.directionSearch, result.current.directionGetFilter]).toEqual([
      false,
      "",
      "72",
    ]);
  });
});

/** Fills the order form of direction 154 and its captcha answer. */
const fill = (result: { current: ReturnType<typeof useExchangeController> }) =>
  act(() => {
    for (const [name, value] of [
      ["account1", "13800138000"],
      ["cf1", "张三"],
      ["account2", "TQ7e"],
      ["cf6", "own@example.com"],
      ["number", "7"],
    ]) {
      result.current.updateOrderValue(name, value);
    }
  });

describe("order creation", () => {
  it("loads the form, posts it, and hands the answer on with the form's e-mail", async () => {
    const created = { status: "success", url: "/zh/orderstatus/?hashed=abc" };
    const { result, opts } = start({ create_bid: () => created });
    await waitFor(() => expect(result.current.orderFormState).toBe("ready"));
    expect(opts.setCaptchaState).toHaveBeenCalledWith("已加载");
    await act(() => result.current.handleCreateBid());
    expect(opts.showNotice).toHaveBeenLastCalledWith({ tone: "error", text: "请先补全订单必填项和验证码。", origin: "create-bid" });
    expect(result.current.orderErrors.number).toBe("请输入验证码结果");
    fill(result);
    expect(result.current.orderErrors).toEqual({});
    await act(() => result.current.handleCreateBid());
    const [body] = service!.bodies("create_bid");
    expect([body.get("direction_id"), body.get("bid_token"), body.get("sum1"), body.get("check_rule"), body.get("number")]).toEqual([
      "154",
      "0123456789abcdef",
      "1000",
      "0",
      "7",
    ]);
    expect(opts.onOrderCreated).toHaveBeenCalledWith(created, { exchangeId: "", email: "own@example.com" });
    expect(opts.setIsBusy).toHaveBeenLastCalledWith(false);
  });

  it.each<[string, Record<string, unknown>, Record<string, string>, string, boolean]>([
    [
      "an amount error alone goes under the amount and the answer is passed on",
      { status: "error", errors: [{ id: "sum1", error: "最低 200" }] },
      {},
      "最低 200",
      true,
    ],
    [
      "field errors stay on the exchange tab with the status text",
      { status: "error", status_text: "请更正", error_fields: { account2: "地址不对" }, errors: [{ name: "captcha", text: "验证码错误" }] },
      { account2: "地址不对", number: "验证码错误" },
      "",
      false,
    ],
    [
      "a bare e-mail error without a status text",
      { status: "error", cf6: "Invalid e-mail address" },
      { cf6: "Invalid e-mail address" },
      "",
      false,
    ],
  ])("%s", async (_name, answer, errors, amountError, passedOn) => {
    const { result, opts } = start({ create_bid: () => answer });
    await waitFor(() => expect(result.current.orderFormState).toBe("ready"));
    fill(result);
    await act(() => result.current.handleCreateBid());
    expect(result.current.orderErrors).toEqual(errors);
    expect(result.current.amountError).toBe(amountError);
    expect(vi.mocked(opts.onOrderCreated).mock.calls.length).toBe(passedOn ? 1 : 0);
    if (!passedOn) {
      expect(opts.showNotice).toHaveBeenLastCalledWith({
        tone: "error",
        text: (answer.status_text as string) ?? "请检查订单字段后再提交。",
        origin: "create-bid",
      });
    }
  });

  it.each<[boolean, number]>([
    [false, 0],
    [true, 1],
  ])("a form blocked by identity verification posts only when verified (%s)", async (kycApproved, posts) => {
    const { result, opts } = start({ create_bid: () => ({ status: "success", url: "/s?hashed=x" }) }, { kycApproved });
    const zencoin = result.current.directions.find((direction) => direction.id === "57")!;
    act(() => result.current.selectDirection(zencoin));
    await waitFor(() => expect(result.current.dynamicOrderForm.kycBlocked).toBe(true));
    act(() => {
      for (const [name, value] of [
        ["account1", "1"],
        ["cf1", "2"],
        ["account2", "ZEN123456"],
        ["cf6", "a@b.cn"],
        ["number", "3"],
      ]) {
        result.current.updateOrderValue(name, value);
      }
    });
    await act(() => result.current.handleCreateBid());
    expect(service!.bodies("create_bid").length).toBe(posts);
    expect(vi.mocked(opts.onKycRequired).mock.calls.length).toBe(1 - posts);
  });

  it("a second submission while one runs is refused with a notice", async () => {
    const answer = deferred<unknown>();
    const { result, opts } = start({ create_bid: () => answer.promise });
    await waitFor(() => expect(result.current.orderFormState).toBe("ready"));
    fill(result);
    let first!: Promise<void>;
    act(() => {
      first = result.current.handleCreateBid();
    });
    await act(() => result.current.handleCreateBid());
    expect(opts.showNotice).toHaveBeenLastCalledWith({ tone: "info", text: "订单正在提交，请稍等。", origin: "create-bid" });
    answer.resolve({ status: "success", url: "/s?hashed=x" });
    await act(() => first);
    expect(service!.bodies("create_bid").length).toBe(1);
  });
});

const knownOrder = {
  key: "a",
  exchangeId: "",
  email: "own@example.com",
  hash: "",
  statusText: "等待付款",
  summary: "",
  updatedAt: "2026-12-18T10:00:00.000Z",
  source: "queried",
};

describe("the send currency changes under a typed amount", () => {
  it("flags the amount and refuses to create until it is typed again", async () => {
    const btcGive = { ...defaultDirection, id: "900", give: { ...defaultDirection.give, id: "13", code: "BTC", label: "Bitcoin BTC" } };
    const { result, opts } = start({ create_bid: () => ({ status: "success", url: "/s?hashed=x" }) });
    await waitFor(() => expect(result.current.orderFormState).toBe("ready"));
    act(() => result.current.selectDirection(btcGive));
    expect(result.current.amountCarried).toBe("发送资产已从 CNY 换成 BTC：金额 1000 是按 CNY 填写的，请确认或重新输入。");
    await act(() => result.current.handleCreateBid());
    expect(service!.bodies("create_bid")).toHaveLength(0);
    expect(vi.mocked(opts.showNotice).mock.lastCall?.[0]).toMatchObject({ tone: "error", text: result.current.amountCarried });
    act(() => result.current.handleAmountChange("0.01"));
    expect(result.current.amountCarried).toBe("");
    // Another direction of the same send currency keeps the amount as it is.
    act(() => result.current.selectDirection({ ...btcGive, id: "901" }));
    expect(result.current.amountCarried).toBe("");
  });
});

describe("a create without a known outcome", () => {
  const timedOut = "Backend request failed for /premium_site_action-create_bid.html?meth=post: Timeout was reached";
  const lastNotice = (opts: ExchangeControllerOptions) => vi.mocked(opts.showNotice).mock.lastCall?.[0];

  it.each<[string, ActionHandler, number, string | null]>([
    [
      "no answer (time-out)",
      () => {
        throw timedOut;
      },
      200,
      "订单结果未知",
    ],
    ["a gateway's server error", () => ({}), 504, "订单结果未知"],
    ["an accepted answer without an order", () => ({ status: "success" }), 200, "没有返回订单信息"],
    ["a client error: the service turned the request away", () => ({}), 400, null],
    [
      "a refused connection: the request never reached the service",
      () => {
        throw "Backend request failed for /premium_site_action-create_bid.html?meth=post: Couldn't connect to server: Failed to connect to 127.0.0.1 port 1 after 0 ms";
      },
      200,
      null,
    ],
  ])("%s", async (_name, handler, status, lockedText) => {
    const { result, opts } = start({ create_bid: handler });
    await waitFor(() => expect(result.current.orderFormState).toBe("ready"));
    fill(result);
    if (status !== 200) {
      const scripted = window.__KORVEL_BRIDGE__!.invoke;
      window.__KORVEL_BRIDGE__ = {
        invoke: async (cmd, args, more) => {
          const url = (args?.request as { url?: string } | undefined)?.url ?? "";
          if (url.includes("create_bid")) return { status, ok: false, finalUrl: "", contentType: "text/html", body: "" };
          return scripted(cmd, args, more);
        },
      };
    }
    await act(() => result.current.handleCreateBid());
    expect(opts.onOrderCreated).not.toHaveBeenCalled();
    const notice = lastNotice(opts)!;
    expect(notice.origin).toBe("create-bid");
    expect(notice.lasting).toBe(true);
    if (lockedText === null) {
      expect(result.current.createLock).toBeNull();
      expect(notice.text).not.toMatch(/可能已经创建|结果未知/);
      return;
    }
    expect(notice.text).not.toMatch(/重试/);
    expect(notice.text).toContain(lockedText);
    expect(result.current.createLock).toEqual({
      directionId: "154",
      email: "own@example.com",
      reason: expect.any(String),
      sentAt: expect.any(String),
      highestKnownId: null,
    });
  });

  it("the lock, and a create still under way, outlive a reload of the page", async () => {
    const pending = deferred<unknown>();
    localStorage.setItem(
      recentOrdersKey,
      JSON.stringify([
        { ...knownOrder, exchangeId: "1026" },
        { ...knownOrder, key: "b", exchangeId: "998" },
      ]),
    );
    const first = start({ create_bid: () => pending.promise });
    await waitFor(() => expect(first.result.current.orderFormState).toBe("ready"));
    fill(first.result);
    // The page goes away while the create runs: its answer never comes.
    act(() => void first.result.current.handleCreateBid());
    await waitFor(() => expect(service!.bodies("create_bid").length).toBe(1));
    first.unmount();
    service!.bridge.uninstall();

    const second = start({});
    expect(second.result.current.createLock).toMatchObject({
      directionId: "154",
      email: "own@example.com",
      reason: "interrupted",
      highestKnownId: 1026,
    });
    act(() => second.result.current.releaseCreateLock("confirmed"));
    second.unmount();
    service!.bridge.uninstall();
    expect(start({}).result.current.createLock).toBeNull();
  });

  it("a found order lifts the lock only when it can be the attempt; otherwise the user is asked", async () => {
    const { result } = start({
      create_bid: () => {
        throw "Backend request failed for /premium_site_action-create_bid.html?meth=post: Timeout was reached";
      },
    });
    await waitFor(() => expect(result.current.orderFormState).toBe("ready"));
    fill(result);
    await act(() => result.current.handleCreateBid());
    expect(result.current.createLock).not.toBeNull();
    act(() => result.current.considerFoundOrder({ exchangeId: "", email: "own@example.com", createdMinute: Date.now() - 3_600_000 }));
    expect([result.current.createLock !== null, result.current.lockQuestion?.createdMinute]).toEqual([true, expect.any(Number)]);
    act(() => result.current.answerLockQuestion(false));
    expect([result.current.createLock !== null, result.current.lockQuestion]).toEqual([true, null]);
    act(() => result.current.considerFoundOrder({ exchangeId: "", email: "own@example.com", createdMinute: Date.now() + 120_000 }));
    expect([result.current.createLock, result.current.lockQuestion]).toEqual([null, null]);
  });

  it("a request that never left (the visit could not start) is a plain failure", async () => {
    const { result, opts } = start({});
    await waitFor(() => expect(result.current.orderFormState).toBe("ready"));
    fill(result);
    clearSiteSession();
    window.__KORVEL_BRIDGE__ = {
      invoke: async () => {
        throw "Backend request failed for /zh/: Couldn't connect to server";
      },
    };
    await act(() => result.current.handleCreateBid());
    expect(result.current.createLock).toBeNull();
    expect(lastNotice(opts)).toMatchObject({ tone: "info", text: "网络连接失败，请检查网络后重试。", lasting: true });
  });

  it("the form stays locked until the user confirms a new order; another direction's form is not locked", async () => {
    let answer: () => unknown = () => {
      throw timedOut;
    };
    const { result, opts } = start({ create_bid: () => answer() });
    await waitFor(() => expect(result.current.orderFormState).toBe("ready"));
    fill(result);
    await act(() => result.current.handleCreateBid());
    expect(result.current.createLock?.reason).toBe("unanswered");

    answer = () => ({ status: "success", url: "/zh/orderstatus/?hashed=second" });
    await act(() => result.current.handleCreateBid());
    expect(service!.bodies("create_bid").length).toBe(1);

    act(() => result.current.checkUnknownOrder());
    expect(opts.onCheckUnknownOrder).toHaveBeenCalledWith("own@example.com");

    const other = result.current.directions.find((direction) => direction.id === "57")!;
    const first = result.current.selectedDirection;
    act(() => result.current.selectDirection(other));
    expect(result.current.createLock).toBeNull();
    act(() => result.current.selectDirection(first));
    await waitFor(() => expect(result.current.orderFormState).toBe("ready"));
    expect(result.current.createLock?.directionId).toBe("154");

    fill(result);
    act(() => result.current.releaseCreateLock("confirmed"));
    expect(result.current.createLock).toBeNull();
    await act(() => result.current.handleCreateBid());
    expect(service!.bodies("create_bid").length).toBe(2);
    expect(opts.onOrderCreated).toHaveBeenCalledTimes(1);
  });
});

describe("recent trades", () => {
  it("refreshes on the exchange tab, keeps the samples when nothing parses, reports failures", async () => {
    let answer: unknown = { status: "success", lb_html: "<div></div>" };
    const { result, rerender, opts } = start({
      globalajax_action: () => {
        if (answer instanceof Error) throw answer;
        return answer;
      },
    });
    expect(result.current.recentExchangeState).toBe("preview");
    rerender({ ...opts, activeTab: "exchange" });
    await waitFor(() => expect(result.current.recentExchangeState).toBe("loaded"));
    expect(result.current.recentExchangeMessage).toBe("暂未获取到最近成交内容。");
    expect(result.current.recentExchanges.map((trade) => trade.id)).toEqual(["snapshot-1", "snapshot-2"]);
    const [body] = service!.bodies("globalajax_action");
    expect(body.toString()).toBe("set=1&lchange=1&lc_count=1&lc_logo=1");

    answer = { status: "success", html: fixture("trades-shortcode.html") };
    await act(() => result.current.handleRefreshRecentExchanges(true));
    expect(result.current.recentExchanges.length).toBe(3);
    expect(opts.showNotice).toHaveBeenLastCalledWith({ tone: "success", text: "最近成交已刷新。" });

    service!.bridge.uninstall();
    service = installService({ globalajax_action: () => ({}) });
    window.__KORVEL_BRIDGE__ = { invoke: async () => ({ status: 502, ok: false, finalUrl: "", contentType: "", body: "" }) };
    await act(() => result.current.handleRefreshRecentExchanges(true));
    expect([result.current.recentExchangeState, result.current.recentExchangeMessage]).toEqual([
      "error",
      "服务暂时出错（代码 502），请稍后重试。",
    ]);
    expect(result.current.recentExchanges.length).toBe(3);
  });
});
