import { describe, expect, it } from "vitest";
import { loadRecentOrders, parseRecentOrders, recentOrdersKey, rememberOrder, saveRecentOrders } from "./recentOrders";
import type { OrderToRemember, RecentOrder } from "./recentOrders";

const now = new Date("2026-06-13T01:44:00Z");
const order = (n: number, extra: Partial<OrderToRemember> = {}): OrderToRemember => ({
  exchangeId: String(1000 + n),
  email: "a@b.cn",
  hash: `h${n}`,
  statusText: "等待付款",
  summary: "s",
  source: "queried",
  ...extra,
});
const keys = (list: RecentOrder[] | null) => list?.map((item) => item.key);

describe("rememberOrder", () => {
  const five = [5, 4, 3, 2, 1].reduce<RecentOrder[]>((list, n) => rememberOrder(list, order(6 - n), now)!, []);

  it("keeps the newest first and at most five; a known order moves to the front", () => {
    expect(keys(five)).toEqual(["h5", "h4", "h3", "h2", "h1"]);
    expect(keys(rememberOrder(five, order(6), now))).toEqual(["h6", "h5", "h4", "h3", "h2"]);
    expect(keys(rememberOrder(five, order(3, { statusText: "处理中" }), now))).toEqual(["h3", "h5", "h4", "h2", "h1"]);
  });

  it.each<[string, Partial<OrderToRemember>, Partial<RecentOrder> | null]>([
    ["keyed by id and e-mail without a hash", { hash: " " }, { key: "1001:a@b.cn", hash: "" }],
    ["nothing to key it by", { exchangeId: " ", email: "", hash: "" }, null],
    ["blank status text", { statusText: "  " }, { statusText: "订单状态" }],
    ["summary trimmed and cut to 120", { summary: ` ${"x".repeat(130)} ` }, { summary: "x".repeat(120) }],
    [
      "values trimmed, time in ISO UTC",
      { exchangeId: " 7 ", email: " m@x.io " },
      { exchangeId: "7", email: "m@x.io", updatedAt: "2026-06-13T01:44:00.000Z" },
    ],
  ])("%s", (_name, extra, expected) => {
    const list = rememberOrder([], order(1, extra), now);
    if (expected === null) expect(list).toBeNull();
    else expect(list![0]).toMatchObject(expected);
  });
});

describe("reading the stored list", () => {
  const good: RecentOrder = {
    key: "h",
    exchangeId: "1",
    email: "e",
    hash: "h",
    statusText: "s",
    summary: "",
    updatedAt: "t",
    source: "created",
  };

  it.each<[string, string | null, string[]]>([
    ["missing", null, []],
    ["not JSON", "{", []],
    ["not an array", '{"key":"h"}', []],
    [
      "bad records dropped",
      JSON.stringify([
        good,
        { ...good, key: "x", source: "other" },
        { ...good, key: "y", updatedAt: undefined },
        5,
        null,
        { ...good, key: "z", email: 3 },
      ]),
      ["h"],
    ],
    ["cut to five", JSON.stringify(Array.from({ length: 7 }, (_, n) => ({ ...good, key: `k${n}` }))), ["k0", "k1", "k2", "k3", "k4"]],
  ])("%s", (_name, text, expected) => {
    expect(keys(parseRecentOrders(text))).toEqual(expected);
  });

  it("round-trips through storage, extra fields dropped; failing storage is ignored", () => {
    saveRecentOrders([{ ...good, extra: 1 } as RecentOrder]);
    expect(JSON.parse(localStorage.getItem(recentOrdersKey)!)[0].extra).toBe(1);
    expect(loadRecentOrders()).toEqual([good]);
    const broken = {
      getItem: () => {
        throw new Error("denied");
      },
      setItem: () => {
        throw new Error("full");
      },
    };
    expect(loadRecentOrders(broken)).toEqual([]);
    expect(() => saveRecentOrders([good], broken)).not.toThrow();
  });
});
