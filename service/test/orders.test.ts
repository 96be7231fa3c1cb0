import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { advance, newOrder, type Order, type OrderStatus, settle } from "../src/orders/model";
import { orderStatusFragment } from "../src/orders/markup";
import { parseHtml, startTestService, type Client, type TestService } from "./harness";

// How the page classes a status line plus its instructions (first matching list wins).
function tone(text: string): "danger" | "success" | "active" | "waiting" {
  const lists: Array<["danger" | "success" | "active", Array<string | RegExp>]> = [
    [
      "danger",
      [
        "cancel",
        "reject",
        "decline",
        "expired",
        "fail",
        "error",
        "denied",
        "refused",
        "blocked",
        "closed",
        "取消",
        "失败",
        "错误",
        "过期",
        "驳回",
        "拒绝",
        "已关闭",
      ],
    ],
    [
      "success",
      ["completed", "complete", "success", "finished", "done", "executed", "credited", /paid\s+out/i, "成功", "完成", "已到账", "已完成"],
    ],
    [
      "active",
      [
        "processing",
        "in progress",
        "pending",
        "confirm",
        "accepted",
        "manual",
        "operator",
        /\bpaid\b/i,
        "received",
        "处理中",
        "处理",
        "审核",
        "确认",
        "已付款",
        "已收到",
        "人工",
      ],
    ],
  ];
  for (const [name, entries] of lists) {
    if (entries.some((e) => (typeof e === "string" ? text.toLowerCase().includes(e) : e.test(text)))) return name;
  }
  return "waiting";
}

const order = (id: number, status: OrderStatus = "new"): Order => {
  const o = newOrder({
    id,
    directionId: "154",
    giveAmount: "1000",
    getAmount: "132.4503",
    values: { account2: "TQ7eJ2m3yXH8sZ1p9cVbN4kLr6wFdA5gUt" },
    email: "a@b.cn",
    login: null,
    visitId: "v",
    createdAt: 0,
  });
  o.status = status;
  return o;
};

describe("order progress", () => {
  it.each([
    [999, "new"],
    [1000, "paid"],
    [2999, "processing"],
    [3000, "success"],
    [99_000, "success"],
  ] as const)("an order that completes is %s ms later %s", (at, status) => {
    const o = order(1026);
    settle(o, at, 1000);
    expect(o.status).toBe(status);
    expect(o.history.map((h) => h.status).at(-1)).toBe(status);
  });

  it("cancels every fifth order when no payment arrives", () => {
    const o = order(1029);
    expect(o.plan).toBe("cancel");
    expect(settle(o, 500, 1000)).toBe(false);
    settle(o, 10_000, 1000);
    expect(o.status).toBe("cancel");
    expect(o.history.map((h) => h.status)).toEqual(["new", "cancel"]);
  });

  it("advances one step or to a named status, restarting the step clock, and leaves finished orders alone", () => {
    const o = order(1026);
    expect(advance(o, 400)).toBe(true);
    expect(o).toMatchObject({ status: "paid", since: 400 });
    settle(o, 1399, 1000);
    expect(o.status).toBe("paid");
    expect(advance(o, 500, "cancel")).toBe(true);
    expect(advance(o, 600)).toBe(false);
    expect(advance(o, 600, "success")).toBe(false);
    expect(o.status).toBe("cancel");
  });
});

describe("order status block", () => {
  it.each([
    ["new", "waiting", true],
    ["paid", "active", true],
    ["processing", "active", true],
    ["success", "success", false],
    ["cancel", "danger", false],
  ] as const)("a %s order reads as %s with the status selectors", (status, expectedTone, unfinished) => {
    const doc = parseHtml(orderStatusFragment(order(1026, status), 15));
    const hash = doc.querySelector(".check_payment_hash");
    expect(hash !== null).toBe(unfinished);
    if (hash) expect(hash.getAttribute("data-time")).toBe("15");
    const statusText = doc
      .querySelector(".bid_status, .status_bids, .block_status_title, .exchange_status_title, .resulttrue, .resultfalse")!
      .textContent!.trim();
    const instruction = doc
      .querySelector(".notice_message_text .text, .notice_message .text, .bid_status_info, .block_instruction")!
      .textContent!.trim();
    expect(instruction).not.toBe("");
    expect(tone(`${statusText} ${instruction.slice(0, 260)}`)).toBe(expectedTone);

    const rows = Array.from(doc.querySelectorAll("tr")).map((tr) =>
      Array.from(tr.querySelectorAll("th, td")).map((c) => c.textContent!.trim()),
    );
    expect(rows.every((cells) => cells.length >= 2 && cells[0] !== "" && cells[1] !== "")).toBe(true);
    expect(rows.find((cells) => cells[0] === "发送金额:")).toEqual(["发送金额:", "1000", "CNY"]);
    const lines = Array.from(doc.querySelectorAll(".form_field_line, .block_xchdata_line, .one_line")).map((l) => [
      l.querySelector("label, .form_field_label, .block_xchdata_label, .one_line_label")?.textContent?.trim(),
      l.querySelector(".form_field_ins, .block_xchdata_value, .one_line_value")?.textContent?.trim(),
    ]);
    expect(lines.every(([label, value]) => label && value)).toBe(true);
    expect(lines).toContainEqual(["联系邮箱:", "a@b.cn"]);
    expect(rows.length + lines.length).toBeLessThanOrEqual(12);
    expect(doc.querySelectorAll("button, input[type='submit'], a").length).toBeGreaterThan(0);
  });

  it("shows where to pay only while payment is awaited", () => {
    const labels = (status: OrderStatus) =>
      Array.from(parseHtml(orderStatusFragment(order(1026, status), 15)).querySelectorAll(".block_xchdata_label")).map(
        (l) => l.textContent,
      );
    expect(labels("new")).toEqual(expect.arrayContaining(["收款账户 (Alipay):", "转账备注:"]));
    expect(labels("paid")).not.toContain("收款账户 (Alipay):");
  });
});

describe("order actions", () => {
  let t: TestService;
  let c: Client;
  let created: { exchange_id: string; hash: string };

  const advanceOrder = async (hash: string, to = "") =>
    JSON.parse((await c.request("POST", `/__test__/orders/advance?hash=${hash}${to ? `&to=${to}` : ""}`)).body);

  beforeAll(async () => {
    t = await startTestService();
    c = t.client();
    await c.bootstrap();
    const page = parseHtml((await c.get("/exchange-ALPCNY-to-USDTTRC/index.html")).body);
    const token = page.querySelector<HTMLInputElement>('input[name="bid_token"]')!.value;
    const answer = await c.action<Record<string, string>>("create_bid", {
      direction_id: "154",
      bid_token: token,
      sum1: "1000",
      account1: "13800138000",
      cf1: "张三",
      account2: "TQ7eJ2m3yXH8sZ1p9cVbN4kLr6wFdA5gUt",
      cf6: "Buyer@Example.com",
      check_rule: "1",
      number: await c.freshCaptcha(),
    });
    expect(answer.status).toBe("success");
    created = { exchange_id: answer.exchange_id!, hash: new URL(answer.url!).searchParams.get("hashed")! };
  });
  afterAll(() => t?.stop());

  it("checkstatusform finds the order by id and e-mail, ignoring the e-mail's case", async () => {
    const a = await c.action<Record<string, string>>("checkstatusform", {
      exchange_id: created.exchange_id,
      email: "buyer@example.com",
      submit: "Check",
    });
    expect(a).toMatchObject({ status: "success", exchange_id: created.exchange_id, id: created.exchange_id });
    expect(parseHtml(a.html!).querySelector(".check_payment_hash")!.getAttribute("data-hash")).toBe(created.hash);
  });

  it.each([
    ["a wrong e-mail", { email: "other@example.com" }, undefined],
    ["an unknown id", { exchange_id: "999999" }, undefined],
    ["empty fields", { exchange_id: "", email: "" }, ["email", "exchange_id"]],
  ])("checkstatusform refuses %s", async (_what, change, errorFields) => {
    const a = await c.action<Record<string, unknown>>("checkstatusform", {
      exchange_id: created.exchange_id,
      email: "buyer@example.com",
      submit: "Check",
      ...change,
    });
    expect(a.status).toBe("error");
    expect(a.status_text).not.toBe("");
    expect(a.html).toBeUndefined();
    expect(a.error_fields ? Object.keys(a.error_fields).sort() : undefined).toEqual(errorFields);
  });

  it("refresh_status_bids follows the order through its steps to a finished page", async () => {
    const refresh = () => c.action<Record<string, string>>("refresh_status_bids", { hashed: created.hash }, { auto_check: "1" });
    const statusOf = (a: Record<string, string>) => parseHtml(a.response!).querySelector(".bid_status")!.textContent;
    expect(statusOf(await refresh())).toBe("等待付款");
    expect((await advanceOrder(created.hash)).order_status).toBe("paid");
    expect(statusOf(await refresh())).toBe("已收到付款");
    // The rest happens by itself as the service clock moves on.
    await c.request("POST", `/__test__/clock?advance=${2 * t.service.ctx.config.reviewDelayMs}`);
    const done = await refresh();
    expect(statusOf(done)).toBe("订单已完成");
    expect(parseHtml(done.response!).querySelector(".check_payment_hash")).toBeNull();
    expect(new URL(done.url!).searchParams.get("hashed")).toBe(created.hash);

    const widget = await c.action<{ lb_html: string }>("globalajax_action", { set: "1", lchange: "1", lc_count: "1", lc_logo: "1" });
    const line = parseHtml(widget.lb_html).querySelector(`.widget_lchange_line.lchangeid_${created.exchange_id}`)!;
    const sides = line.querySelectorAll(".widget_lchange_why");
    expect(sides.length).toBe(2);
    expect([
      sides[0]!.querySelector(".widget_lchange_sum")!.textContent,
      sides[0]!.querySelector(".widget_lchange_name")!.textContent,
    ]).toEqual(["1000", "CNY"]);
    expect([
      sides[1]!.querySelector(".widget_lchange_sum")!.textContent,
      sides[1]!.querySelector(".widget_lchange_name")!.textContent,
    ]).toEqual(["132.4503", "USDT"]);
    expect(sides[1]!.querySelector(".widget_lchange_ico")!.getAttribute("style")).toContain("url('/wp-content/uploads/Tether.png')");

    // The paid-out amount has left the USDT TRC20 reserve of every direction that pays it.
    const table = await c.action<{ html: string }>("table1_change", { id: "55" });
    const reserve = parseHtml(table.html).querySelector('a.js_item_right[data-direction-id="154"] .xtt_one_line_reserv')!.textContent;
    expect(reserve).toBe("1551.8147");
  });

  it("refresh_status_bids refuses an unknown hash", async () => {
    const a = await c.action<Record<string, string>>("refresh_status_bids", { hashed: "f".repeat(32) }, { auto_check: "1" });
    expect(a.status).toBe("error");
    expect(a.response).toBeUndefined();
  });

  it("the recent-trades widget has dated lines and leaves icons out on request", async () => {
    const widget = await c.action<{ lb_html: string }>("globalajax_action", { set: "1", lchange: "1", lc_count: "1", lc_logo: "0" });
    const doc = parseHtml(widget.lb_html);
    const lines = doc.querySelectorAll(".widget_lchange_line");
    expect(lines.length).toBeGreaterThanOrEqual(3);
    for (const line of Array.from(lines))
      expect(line.querySelector(".widget_lchange_date")!.textContent).toMatch(/^\d\d\.\d\d\.\d{4}, \d\d:\d\d$/);
    expect(doc.querySelector(".widget_lchange_ico")).toBeNull();
  });

  it("the shortcode shape of the trades: shortcode classes under html, ids only on orders, sent side only while under way", async () => {
    const shape = (name: string) => c.request("POST", `/__test__/exchange/trades-shape?shape=${name}`);
    expect((await shape("table")).status).toBe(400);
    expect((await shape("shortcode")).status).toBe(200);
    try {
      const page = parseHtml((await c.get("/exchange-ALPCNY-to-USDTTRC/index.html")).body);
      const answer = await c.action<Record<string, string>>("create_bid", {
        direction_id: "154",
        bid_token: page.querySelector<HTMLInputElement>('input[name="bid_token"]')!.value,
        sum1: "300",
        account1: "13800138000",
        cf1: "张三",
        account2: "TQ7eJ2m3yXH8sZ1p9cVbN4kLr6wFdA5gUt",
        cf6: "s@example.com",
        check_rule: "1",
        number: await c.freshCaptcha(),
      });
      const created = { exchange_id: answer.exchange_id!, hash: new URL(answer.url!).searchParams.get("hashed")! };
      await advanceOrder(created.hash, "paid");
      const trades = await c.action<{ html: string; lb_html?: string }>("globalajax_action", {
        set: "1",
        lchange: "1",
        lc_count: "1",
        lc_logo: "1",
      });
      expect(trades.lb_html).toBeUndefined();
      const lines = Array.from(parseHtml(trades.html).querySelectorAll(".shortcode_lchange_line"));
      const pending = lines.find((line) => line.classList.contains(`lchangeid_${created.exchange_id}`))!;
      expect(pending.querySelectorAll(".shortcode_lchange_why").length).toBe(1);
      const seeded = lines.filter((line) => ![...line.classList].some((name) => name.startsWith("lchangeid_")));
      expect(seeded.length).toBeGreaterThan(0);
      expect(seeded[0]!.querySelectorAll(".shortcode_lchange_why").length).toBe(2);
      expect(seeded[0]!.querySelector(".shortcode_lchange_ico")!.getAttribute("style")).toMatch(
        /url\("\/wp-content\/uploads\/[A-Za-z]+\.png"\)/,
      );
    } finally {
      await shape("widget");
    }
  });

  it("the status page lets the customer cancel an unpaid order", async () => {
    const page = parseHtml((await c.get("/exchange-ALPCNY-to-USDTTRC/index.html")).body);
    const answer = await c.action<Record<string, string>>("create_bid", {
      direction_id: "154",
      bid_token: page.querySelector<HTMLInputElement>('input[name="bid_token"]')!.value,
      sum1: "500",
      account1: "13800138000",
      cf1: "张三",
      account2: "TQ7eJ2m3yXH8sZ1p9cVbN4kLr6wFdA5gUt",
      cf6: "b@example.com",
      check_rule: "1",
      number: await c.freshCaptcha(),
    });
    const path = new URL(answer.url!).pathname + new URL(answer.url!).search;
    const res = await c.request("POST", path, { body: "action=cancel" });
    expect(res.status).toBe(302);
    const shown = parseHtml((await c.get(path)).body);
    expect(shown.querySelector(".bid_status")!.textContent).toBe("订单已取消");
    expect(shown.querySelector("a.toplink_lang")).not.toBeNull();
  });

  it("the advance control rejects an unknown status name", async () => {
    expect((await advanceOrder(created.hash, "lost")).status).toBe("error");
  });
});
