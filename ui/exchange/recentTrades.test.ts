import { describe, expect, it } from "vitest";
import { fixture } from "./fixtures/load";
import { parseRecentExchanges, recentTradesHtml } from "./recentTrades";

const origin = "https://exchange.localhost:8443";

describe("parseRecentExchanges", () => {
  it("reads the widget shape with ids, icons and both sides", () => {
    const trades = parseRecentExchanges(fixture("trades-widget.html"));
    expect(trades.map((trade) => trade.id)).toEqual(["lchangeid_1027", "lchangeid_h1", "lchangeid_h2"]);
    expect(trades[0]).toEqual({
      id: "lchangeid_1027",
      date: "13.06.2026, 09:44",
      fromAmount: "1011.44",
      fromCode: "CNY",
      fromIcon: `${origin}/wp-content/uploads/Alipay.png`,
      toAmount: "133.0995",
      toCode: "USDT",
      toIcon: `${origin}/wp-content/uploads/Tether.png`,
    });
  });

  it("reads the shortcode shape: a one-sided line is dropped, lines without an id get date-position", () => {
    const trades = parseRecentExchanges(fixture("trades-shortcode.html"));
    expect(trades.map((trade) => trade.id)).toEqual(["lchangeid_1027", "13.06.2026, 09:30-2", "13.06.2026, 09:12-3"]);
    expect(trades[1]).toMatchObject({
      fromCode: "CNY",
      toAmount: "99.25",
      toCode: "USD",
      toIcon: `${origin}/wp-content/uploads/volet.png`,
    });
  });

  it.each<[string, string, unknown]>([
    ["unquoted url", '<div class="widget_lchange_ico" style="background: url(//cdn.test/a.png)"></div>', "https://cdn.test/a.png"],
    ["no url in the style", '<div class="widget_lchange_ico" style="color:red"></div>', undefined],
    ["no icon element", "", undefined],
  ])("icon: %s", (_name, icon, expected) => {
    const html = `<div class="widget_lchange_line"><div class="widget_lchange_why">${icon}<span class="widget_lchange_sum">1</span><span class="widget_lchange_name">A</span></div><div class="widget_lchange_why"><span class="widget_lchange_sum">2</span><span class="widget_lchange_name">B</span></div></div>`;
    const [trade] = parseRecentExchanges(html);
    expect(trade.fromIcon).toBe(expected);
    expect(trade.id).toBe("-0");
  });

  it("blank markup gives no trades; the markup comes from lb_html, else html, else response", () => {
    expect(parseRecentExchanges(" ")).toEqual([]);
    expect(recentTradesHtml({ lb_html: "", html: "h", response: "r" })).toBe("h");
    expect(recentTradesHtml({ response: "r" })).toBe("r");
    expect(recentTradesHtml({ lb_html: 5 })).toBe("");
  });
});
