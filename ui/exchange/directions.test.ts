import { describe, expect, it } from "vitest";
import { builtinAsset, builtinAssets, builtinDirections, defaultDirection } from "./catalog";
import type { ExchangeDirection } from "./catalog";
import {
  allDirections,
  assetChipLabel,
  calculationFromAnswer,
  catalogCalculation,
  effectiveGetFilter,
  filterDirections,
  getFilters,
  giveFilters,
  mergeLoaded,
  parseDirectionList,
  receiveFromAnswer,
  receiveRange,
  sendRange,
} from "./directions";
import { fixture } from "./fixtures/load";

const origin = "https://exchange.localhost:8443";
const ids = (list: readonly { id: string }[]) => list.map((item) => item.id);

describe("catalog", () => {
  it("holds the built-in assets and directions in their order, default 154", () => {
    expect(ids(builtinAssets)).toEqual(["35", "55", "38", "10", "13", "16", "17", "60", "65", "67", "66", "19", "77", "72", "74"]);
    expect(ids(builtinDirections)).toEqual(["231", "36", "20", "154", "214", "47", "130", "224", "134", "84", "85", "57"]);
    expect(defaultDirection.id).toBe("154");
    expect(builtinDirections.filter((d) => d.get.label.startsWith("USDT ")).map((d) => [d.id, d.get.label, d.get.id])).toEqual([
      ["20", "USDT ERC20", "35"],
      ["154", "USDT TRC20", "72"],
      ["214", "USDT BEP20", "74"],
    ]);
    expect(builtinAsset("72").iconUrl).toBe(`${origin}/wp-content/uploads/Tether.png`);
  });

  it("catalog calculation of the default direction", () => {
    expect(catalogCalculation(defaultDirection)).toEqual({
      rateText: "755 CNY = 100 USDT",
      reserveText: "1684.265 USDT",
      feeText: "人工处理方向，费用以后端计算为准",
      discountText: "完成 KYC 后可享额外折扣",
      source: "catalog",
    });
    expect(catalogCalculation(builtinDirections.find((d) => d.id === "47")!).rateText).toBe("516348.67 CNY = 1 BTC");
  });
});

describe("parseDirectionList on the service's table rows", () => {
  const btc = builtinAsset("13");
  const rows = parseDirectionList(fixture("directions-13.html"), btc);

  it("reads every row with the give asset, rate, reserve and a matched or scraped get asset", () => {
    expect(rows.length).toBeGreaterThan(2);
    expect(rows.every((row) => row.give === btc && row.requiresKyc && row.processing === "manual" && row.minGive === "")).toBe(true);
    const toTrc = rows.find((row) => row.get.code === "USDT" && row.get.network === "TRC20")!;
    expect(toTrc.get).toMatchObject({ id: "72", label: "Tether TRC20 USDT", decimals: 4 });
    expect(toTrc.get.iconUrl).toBe(`${origin}/wp-content/uploads/Tether.png?rid=03593`);
    expect(toTrc.url.startsWith("/exchange-")).toBe(true);
    expect(toTrc.rate.give).toBeGreaterThan(0);
  });

  it.each<[string, string, Partial<ExchangeDirection["get"]>]>([
    [
      "three words: network between code and name",
      '<div class="xtt_one_line_name">Tether TRC20 USDT</div>',
      { id: "72", code: "USDT", network: "TRC20" },
    ],
    [
      "two words: last is the code, no network, no match",
      '<div class="xtt_one_line_name">USDC ERC20</div>',
      { id: "r9", code: "ERC20", label: "USDC ERC20", decimals: 6 },
    ],
    ["one word", '<div class="xtt_one_line_name">ZENCOIN</div>', { id: "60", code: "ZENCOIN", decimals: 2 }],
    ["unknown BTC-like code gets its default decimals", '<div class="xtt_one_line_name">Wrapped BTC</div>', { id: "13", code: "BTC" }],
    ["no name", "", { id: "r9", code: "", label: "" }],
  ])("get asset: %s", (_name, inner, expected) => {
    const [row] = parseDirectionList(`<a class="js_item_right" data-direction-id="9" href="x">${inner}</a>`, btc);
    expect(row.get).toMatchObject(expected);
    if (!("network" in expected)) expect(row.get.network).toBeUndefined();
  });

  it.each<[string, string, number[]]>([
    ["comma decimal", '<span class="xtt_one_line_curs_give">1,5</span><span class="xtt_one_line_curs_get">2</span>', [1.5, 2]],
    ["zero and text read as 1", '<span class="xtt_one_line_curs_give">0</span><span class="xtt_one_line_curs_get">n/a</span>', [1, 1]],
  ])("rate: %s", (_name, inner, [give, get]) => {
    const [row] = parseDirectionList(`<a class="js_item_right" data-direction-id="9">${inner}</a>`, btc);
    expect(row.rate).toEqual({ give, get });
    expect(row.url).toBe("");
  });

  it("skips rows without a direction id and gives nothing for a blank fragment", () => {
    expect(parseDirectionList('<a class="js_item_right">x</a><a class="js_item_left" data-direction-id="3">y</a>', btc)).toEqual([]);
    expect(parseDirectionList("  ", btc)).toEqual([]);
  });
});

describe("direction lists", () => {
  const loaded154 = { ...defaultDirection, reserve: "1.5" };
  const fromBtc: ExchangeDirection = { ...defaultDirection, id: "900", give: builtinAsset("13"), get: builtinAsset("72") };
  const all = allDirections(mergeLoaded(mergeLoaded([], [loaded154]), [fromBtc]));

  it("a loaded id replaces the built-in record in place; new ids are appended", () => {
    expect(ids(all)).toEqual([...ids(builtinDirections), "900"]);
    expect(all[3].reserve).toBe("1.5");
  });

  it("give filters: built-in assets then the give assets of the directions, de-duplicated", () => {
    const scrapedGive = { ...builtinAsset("13"), id: "r5" };
    expect(
      ids(giveFilters([...all, { ...fromBtc, id: "901", give: scrapedGive }, { ...fromBtc, give: { ...scrapedGive, id: "" } }])),
    ).toEqual([...ids(builtinAssets), "r5"]);
  });

  it.each<[string, string, string, string, string[]]>([
    ["give 55, all, trc20 → only 154", "55", "all", "trc20", ["154"]],
    ["search matches the id", "55", "all", "231", ["231"]],
    ["search is trimmed and case-blind", "55", "all", "  BiTcOiN ", ["47"]],
    ["get filter restricts", "55", "72", "", ["154"]],
    ["give 13 lists its own directions", "13", "all", "", ["900"]],
    ["no match", "55", "all", "nothing", []],
  ])("%s", (_name, give, get, search, expected) => {
    expect(ids(filterDirections(all, give, get, search))).toEqual(expected);
  });

  it("get filters follow the give filter, and a get filter it does not offer becomes all", () => {
    expect(ids(getFilters(all, "55"))).toEqual(["77", "10", "35", "72", "74", "13", "67", "65", "19", "16", "17", "60"]);
    expect(ids(getFilters(all, "13"))).toEqual(["72"]);
    expect(effectiveGetFilter("77", getFilters(all, "13"))).toBe("all");
    expect(effectiveGetFilter("72", getFilters(all, "13"))).toBe("72");
  });

  it.each<[string, string]>([
    ["72", "USDT TRC20"],
    ["55", "Alipay CNY"],
    ["60", "ZENCOIN"],
  ])("asset chip label of %s", (id, label) => {
    expect(assetChipLabel(builtinAsset(id))).toBe(label);
  });
});

describe("exchange_calculator answers", () => {
  const previous = catalogCalculation(defaultDirection);

  it.each<[string, Record<string, unknown>, Partial<ReturnType<typeof calculationFromAnswer>>, string | undefined]>([
    [
      "full answer, fee from comis_text2",
      {
        sum2: "133.1",
        course_html: "<b>755 CNY</b> = 100 USDT",
        reserve_html: "<span>9 USDT</span>",
        comis_text2: "fee 2",
        comis_text1: "fee 1",
        user_discount: "0.5%",
      },
      { rateText: "755 CNY = 100 USDT", reserveText: "9 USDT", feeText: "fee 2", discountText: "0.5%", source: "backend" },
      "133.1",
    ],
    [
      "empty comis_text2 falls back to comis_text1",
      { comis_text2: "", comis_text1: "付款手续费：0 CNY" },
      { feeText: "付款手续费：0 CNY" },
      undefined,
    ],
    [
      "empty texts keep the previous ones",
      { sum2: "", course_html: "", reserve_html: "<i></i>" },
      { rateText: previous.rateText, reserveText: previous.reserveText, source: "backend" },
      undefined,
    ],
  ])("%s", (_name, answer, expected, receive) => {
    expect(calculationFromAnswer(previous, answer)).toMatchObject(expected);
    expect(receiveFromAnswer(answer)).toBe(receive);
  });
});

describe("limit ranges", () => {
  it.each<[string, Partial<ExchangeDirection>, string, string]>([
    ["both given", {}, "200 CNY - 10000 CNY", "26.4901 USDT - 1324.5033 USDT"],
    ["none given", { minGive: "", maxGive: "", minGet: "", maxGet: "" }, "以服务计算为准", "以服务计算为准"],
    ["only a lower one", { maxGive: "", maxGet: " " }, "200 CNY - 以服务计算为准", "26.4901 USDT - 以服务计算为准"],
  ])("%s", (_name, limits, send, receive) => {
    const direction = { ...defaultDirection, ...limits };
    expect([sendRange(direction), receiveRange(direction)]).toEqual([send, receive]);
  });
});
