import { describe, expect, it } from "vitest";
import { fixture } from "./fixtures/load";
import { orderOverview } from "./orderOverview";
import {
  classifyStatusTone,
  isSupportAction,
  detailKindOf,
  hashFromUrl,
  initialOrderStatus,
  orderIdentityFromStatus,
  parseOrderStatus,
  parseStatusDetails,
  pollingPeriodMs,
  sameOrderStatus,
} from "./orderStatus";
import type { OrderTone } from "./orderStatus";
import { parseHtml } from "../core/htmlScraper";

describe("classifyStatusTone", () => {
  it.each<[string, OrderTone]>([
    ["Order cancelled, payment completed", "danger"],
    ["Payment received", "active"],
    ["Paid", "active"],
    ["Paid out", "success"],
    ["paid\tout", "success"],
    ["Unpaid", "waiting"],
    ["Awaiting payment", "waiting"],
    ["等待付款", "waiting"],
    ["已收到付款", "active"],
    ["处理中", "active"],
    ["订单已完成", "success"],
    ["订单已取消", "danger"],
    ["Expired", "danger"],
  ])("%s → %s", (text, tone) => {
    expect(classifyStatusTone(text)).toBe(tone);
  });
});

describe("parseOrderStatus on the service's status pages", () => {
  it.each<[string, string, OrderTone, boolean, string | undefined, number | undefined]>([
    ["new", "等待付款", "waiting", false, "0f1e2d3c4b5a69788796a5b4c3d2e1f0", 15],
    ["paid", "已收到付款", "active", false, "0f1e2d3c4b5a69788796a5b4c3d2e1f0", 15],
    ["success", "订单已完成", "success", true, undefined, undefined],
    ["cancel", "订单已取消", "danger", true, undefined, undefined],
  ])("%s page", (name, statusText, tone, terminal, hash, seconds) => {
    const status = parseOrderStatus(fixture(`status-${name}.html`));
    expect([status.statusText, status.tone, status.isTerminal, status.hashed, status.refreshSeconds]).toEqual([
      statusText,
      tone,
      terminal,
      hash,
      seconds,
    ]);
    expect(status.summary.length).toBeGreaterThan(0);
    expect(status.actions).toContain("联系客服");
    expect(status.nextAction).toBe(status.actions[0]);
    expect(orderIdentityFromStatus(status)).toEqual({ exchangeId: "1026", email: "buyer@example.com" });
  });

  it("the page of a new order lists where to pay as payment details", () => {
    const status = parseOrderStatus(fixture("status-new.html"));
    expect(status.details.filter((detail) => detail.kind === "payment").map((detail) => detail.label)).toEqual([
      "收款账户 (Alipay)",
      "收款人",
      "您的收款地址",
    ]);
    expect(status.details.find((detail) => detail.label === "发送金额")).toEqual({ label: "发送金额", value: "1000 CNY", kind: "order" });
    expect(status.actions.slice(0, 2)).toEqual(["我已付款", "取消订单"]);
  });

  it.each<[string, string, number | undefined, string, number]>([
    ["30", "30", 30, "30s", 30_000],
    ["3", "3", 3, "3s", 5_000],
    ["0", "0", 0, "等待同步", 5_000],
    ["no attribute", "", undefined, "等待同步", 10_000],
    ["not a number", "x", undefined, "等待同步", 10_000],
  ])("data-time %s", (_name, time, seconds, text, period) => {
    const attribute = time === "" ? "" : ` data-time="${time}"`;
    const status = parseOrderStatus(`<div class="check_payment_hash" data-hash="h"${attribute}></div><div class="bid_status">x</div>`);
    expect(status.refreshSeconds).toBe(seconds);
    expect(pollingPeriodMs(status)).toBe(period);
    expect(orderOverview(status, "h", "polling", "").refreshText).toBe(text);
  });

  it("fallbacks: headings, then 订单状态; the raw text as instruction; the empty page is the initial status", () => {
    expect(parseOrderStatus("<h2>Order 5</h2>\n<p>Send the money</p>")).toMatchObject({
      statusText: "Order 5",
      summary: "Order 5 Send the money",
    });
    expect(parseOrderStatus("<p>plain</p>").statusText).toBe("订单状态");
    expect(parseOrderStatus("  ")).toBe(initialOrderStatus);
    const long = parseOrderStatus(`<div class="block_instruction">${"长".repeat(300)}</div>`);
    expect([long.summary.length, long.nextAction.length]).toEqual([260, 180]);
  });
});

describe("detail rows", () => {
  it("table rows and line blocks: one-cell rows ignored, a later label keeps its first place, at most 12", () => {
    const rows = Array.from({ length: 13 }, (_, n) => `<tr><th>Row ${n}:</th><td>v${n}</td></tr>`).join("");
    const doc = parseHtml(
      `<table><tr><td>Wallet:</td><td>TQ7e</td><td>USDT</td></tr><tr><td>only</td></tr>${rows}</table><div class="one_line"><span class="one_line_label">Wallet:</span><span class="one_line_value">later</span></div>`,
    );
    const details = parseStatusDetails(doc);
    expect(details.length).toBe(12);
    expect(details[0]).toEqual({ label: "Wallet", value: "later", kind: "payment" });
    expect(details[11].label).toBe("Row 10");
  });

  it.each<[string, string]>([
    ["Wallet", "payment"],
    ["收款账户 (Alipay)", "payment"],
    ["Bank card", "payment"],
    ["Order ID", "order"],
    ["汇率", "order"],
    ["Created", "general"],
    ["备注", "general"],
  ])("%s is %s", (label, kind) => {
    expect(detailKindOf(label)).toBe(kind);
  });
});

describe("sameOrderStatus", () => {
  const page = (name: string) => parseOrderStatus(fixture(`status-${name}.html`));
  it.each([
    ["two readings of one page", page("new"), page("new"), true],
    ["another status", page("new"), page("paid"), false],
    [
      "one detail changed",
      page("new"),
      { ...page("new"), details: page("new").details.map((d, i) => (i === 0 ? { ...d, value: `${d.value}1` } : d)) },
      false,
    ],
    ["the empty status and a page", initialOrderStatus, page("new"), false],
  ])("%s", (_case, a, b, same) => {
    expect(sameOrderStatus(a, b)).toBe(same);
  });
});

describe("hashFromUrl", () => {
  it.each<[unknown, string | undefined]>([
    ["https://exchange.localhost:8443/zh/orderstatus/?hashed=abc", "abc"],
    ["/status/?hash=def", "def"],
    ["/status/", undefined],
    ["http://[bad", undefined],
    [undefined, undefined],
  ])("%j", (url, hash) => {
    expect(hashFromUrl(url)).toBe(hash);
  });

  it.each([
    ["联系客服", true],
    ["Contact support", true],
    ["在线客服", true],
    ["我已付款", false],
    ["取消订单", false],
  ])("isSupportAction(%j) = %s", (text, support) => {
    expect(isSupportAction(text)).toBe(support);
  });
});
