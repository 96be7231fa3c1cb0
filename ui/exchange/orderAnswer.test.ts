import { describe, expect, it } from "vitest";
import { fixture } from "./fixtures/load";
import { readOrderAnswer, readRefreshAnswer } from "./orderAnswer";

const request = { exchangeId: "1099", email: "typed@example.com" };
const options = { trackedHash: "tracked", fallbackText: "查询完成", request };
const pageWithoutIdentity = '<div class="check_payment_hash" data-hash="own"></div><div class="bid_status">等待付款</div>';

describe("readOrderAnswer", () => {
  it.each<[string, Record<string, unknown>, string]>([
    ["refused with a text, while another order is tracked", { status: "error", status_text: "验证码错误" }, "验证码错误"],
    ["refused without a text", { status: "error" }, "订单请求被拒绝，请稍后重试。"],
    [
      "refused with a page that carries no hash",
      { status: "error", html: "<div class='resultfalse'>no</div>" },
      "订单请求被拒绝，请稍后重试。",
    ],
  ])("a refusal is decided from the answer alone: %s", (_name, answer, text) => {
    expect(readOrderAnswer(answer, options)).toEqual({ kind: "refused", text });
  });

  it.each<[string, unknown]>([
    ["a bare success", { status: "success" }],
    ["a success with a text but no page", { status: "success", status_text: "订单已创建" }],
    ["an order number alone", { status: "success", exchange_id: "1030" }],
    ["a blank page", { html: "   ", response: "" }],
    ["no object at all", "ok"],
  ])("an answer with neither a page nor a hash carries no order: %s", (_name, answer) => {
    expect(readOrderAnswer(answer, options).kind).toBe("empty");
  });

  it.each<[string, Record<string, unknown>, string, "error" | "success"]>([
    ["the page's hash", { status: "success", html: pageWithoutIdentity }, "own", "success"],
    [
      "the url's hash when the page has none",
      { status: "error", response: "<p>x</p>", url: "/zh/orderstatus/?hashed=fromurl" },
      "fromurl",
      "error",
    ],
    ["the tracked hash for an accepted answer without one", { status: "success", html: "<p>x</p>" }, "tracked", "success"],
  ])("an order: %s", (_name, answer, hash, tone) => {
    const reading = readOrderAnswer(answer, options);
    expect(reading.kind === "order" && [reading.hash, reading.notice.tone]).toEqual([hash, tone]);
  });

  it.each<[string, Record<string, unknown>, string]>([
    ["its number from the answer's text", { status: "success", status_text: "订单 #2001 已创建", html: "<p>x</p>" }, "2001"],
    [
      "the page's number first",
      { status: "success", html: fixture("status-new.html").replace(/data-hash="[^"]*"/, 'data-hash=""') },
      "1026",
    ],
    ["no number at all", { status: "success", status_text: "订单已创建", html: "<p>x</p>" }, ""],
  ])("a create's answer without a hash never borrows the tracked one: %s", (_name, answer, exchangeId) => {
    const reading = readOrderAnswer(answer, { ...options, request: { exchangeId: "", email: "own@example.com" }, created: true });
    expect(reading).toMatchObject({ kind: "untracked", identity: { exchangeId } });
  });

  it.each<[string, Record<string, unknown>, { exchangeId: string; email: string }]>([
    ["the page shows them", { status: "success", html: fixture("status-new.html") }, { exchangeId: "1026", email: "buyer@example.com" }],
    [
      "the answer's id, the request's e-mail",
      { status: "success", html: pageWithoutIdentity, exchange_id: "1030" },
      { exchangeId: "1030", email: "typed@example.com" },
    ],
    ["the request that produced the answer", { status: "success", html: pageWithoutIdentity }, request],
  ])("the order's own number and e-mail: %s", (_name, answer, identity) => {
    const reading = readOrderAnswer(answer, options);
    expect(reading.kind === "order" && reading.identity).toEqual(identity);
  });
});

describe("readRefreshAnswer", () => {
  const current = { exchangeId: "1026", email: "own@example.com" };

  it.each<[string, Record<string, unknown>]>([
    ["a refusal", { status: "error", status_text: "订单不存在或链接已失效。" }],
    ["an answer without a page", { status: "success" }],
    ["a refusal with a page", { status: "error", response: pageWithoutIdentity }],
  ])("%s is a failed refresh", (_name, answer) => {
    expect(readRefreshAnswer(answer, "h", current).kind).toBe("failed");
  });

  it("keeps the order's own identity unless its page shows one; the hash falls back to the url, then the tracked one", () => {
    const plain = readRefreshAnswer({ response: pageWithoutIdentity.replace('data-hash="own"', "") }, "h", current);
    expect(plain.kind === "status" && [plain.hash, plain.identity]).toEqual(["h", current]);
    const finished = readRefreshAnswer({ response: fixture("status-success.html"), url: "/zh/orderstatus/?hashed=done" }, "h", current);
    expect(finished.kind === "status" && [finished.hash, finished.identity, finished.status.isTerminal]).toEqual([
      "done",
      { exchangeId: "1026", email: "buyer@example.com" },
      true,
    ]);
  });
});
