// The exchange scrapers and answer readers over damaged copies of the service's saved answers.
import fc from "fast-check";
import { describe, expect, it } from "vitest";
import { checkScraper, fitsShape, markupPattern, mutatedAnswer, mutatedHtml, shapeOf, stringsIn } from "../testing/mutations";
import { builtinAsset } from "./catalog";
import { calculationFromAnswer, parseDirectionList, receiveFromAnswer } from "./directions";
import { fixture } from "./fixtures/load";
import { readOrderAnswer, readRefreshAnswer } from "./orderAnswer";
import { parseOrderForm } from "./orderForm";
import { parseOrderStatus } from "./orderStatus";
import { parseRecentOrders } from "./recentOrders";
import { parseRecentExchanges } from "./recentTrades";

const statusPages = ["status-new.html", "status-paid.html", "status-success.html", "status-cancel.html"];

describe("exchange scrapers over damaged pages", () => {
  it.each([
    ["parseOrderStatus", parseOrderStatus, statusPages],
    ["parseOrderForm", (html: string) => parseOrderForm(html, { id: "154" }), ["exchange-154.html", "exchange-57-kyc.html"]],
    ["parseRecentExchanges", parseRecentExchanges, ["trades-shortcode.html", "trades-widget.html"]],
    ["parseDirectionList", (html: string) => parseDirectionList(html, builtinAsset("13")), ["directions-13.html"]],
  ] as const)("%s keeps its record and lets no markup through", (_name, parse, names) => {
    checkScraper(parse, names.map(fixture), 40);
  });
});

describe("exchange answer readers over damaged answers", () => {
  const identity = { exchangeId: "1026", email: "buyer@example.com" };

  it("order and refresh answers read as one of their readings, texts without markup", () => {
    const seeds = statusPages.map((name) => ({
      status: "success",
      status_text: "订单已找到",
      html: fixture(name),
      url: "/zh/orderstatus/?hashed=h",
    }));
    const answers = fc.oneof(
      mutatedAnswer(...seeds, { status: "error", status_text: "<b>订单不存在</b>", id: 5 }),
      fc.tuple(mutatedHtml(...statusPages.map(fixture))).map(([html]) => ({ status: "success", html })),
    );
    fc.assert(
      fc.property(answers, fc.boolean(), (answer, created) => {
        const order = readOrderAnswer(answer, { trackedHash: "t", fallbackText: "已更新", request: identity, created });
        const refresh = readRefreshAnswer(answer, "t", identity);
        expect(["refused", "empty", "untracked", "order"]).toContain(order.kind);
        expect(["failed", "status"]).toContain(refresh.kind);
        for (const text of stringsIn([order, refresh])) expect(text).not.toMatch(markupPattern);
      }),
      { numRuns: 150 },
    );
  });

  it("calculator answers keep the rate grid's shape and give plain texts", () => {
    const previous = { rateText: "1 BTC = 1 BTC", reserveText: "1", feeText: "", discountText: "", source: "catalog" as const };
    const seed = {
      status: "success",
      course_html: "<span>1 BTC</span> = <b>7 USDT</b>",
      reserve_html: "12",
      comis_text1: "1%",
      comis_text2: "",
      user_discount: "0%",
      sum2: "7",
    };
    const shape = shapeOf(calculationFromAnswer(previous, seed));
    fc.assert(
      fc.property(mutatedAnswer(seed), (answer) => {
        const fields = typeof answer === "object" && answer !== null ? (answer as Record<string, unknown>) : {};
        const calculation = calculationFromAnswer(previous, fields);
        expect(fitsShape(calculation, shape)).toBe(true);
        for (const text of stringsIn(calculation)) expect(text).not.toMatch(markupPattern);
        expect(["string", "undefined"]).toContain(typeof receiveFromAnswer(fields));
      }),
      { numRuns: 2000 },
    );
  });

  it("stored recent orders read back as records or nothing", () => {
    const stored = {
      key: "k",
      exchangeId: "1026",
      email: "a@b.c",
      hash: "h",
      statusText: "新订单",
      summary: "1 BTC",
      updatedAt: "2026-01-01T00:00:00Z",
      source: "created",
    };
    const shape = shapeOf([stored]);
    const texts = fc.oneof(
      fc.array(mutatedAnswer(stored), { maxLength: 7 }).map((list) => JSON.stringify(list)),
      mutatedAnswer(stored).map((value) => JSON.stringify(value) ?? "undefined"),
      fc.string().map((text) => JSON.stringify([stored]).slice(0, text.length)),
    );
    fc.assert(
      fc.property(texts, (text) => {
        expect(fitsShape(parseRecentOrders(text), shape)).toBe(true);
      }),
      { numRuns: 2000 },
    );
  });
});
