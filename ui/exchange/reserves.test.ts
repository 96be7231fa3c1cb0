import { describe, expect, it } from "vitest";
import { builtinDirections, defaultDirection } from "./catalog";
import { reserveTextOf, withCalculatedReserve, withLoadedRows } from "./reserves";
import type { ServiceReserves } from "./reserves";

const btc = builtinDirections.find((direction) => direction.id === "47")!;
const loaded154 = { ...defaultDirection, reserve: "1200.5" };

type Step = ["answer", string, unknown] | ["rows", (typeof defaultDirection)[]];

describe("the reserve a direction shows", () => {
  it.each<[string, Step[], string, string]>([
    ["the catalog's until the service says otherwise", [], "1684.265 USDT", "8.055335 BTC"],
    ["a calculation answer's, for its own direction only", [["answer", "154", "<b>1551.1524</b> USDT"]], "1551.1524 USDT", "8.055335 BTC"],
    ["an empty answer keeps what was shown", [["answer", "154", ""]], "1684.265 USDT", "8.055335 BTC"],
    [
      "a row loaded after the answer is newer",
      [
        ["answer", "154", "1551.1524 USDT"],
        ["rows", [loaded154]],
      ],
      "1200.5 USDT",
      "8.055335 BTC",
    ],
    [
      "an answer after the loaded row is newer again",
      [
        ["rows", [loaded154]],
        ["answer", "154", "1499 USDT"],
      ],
      "1499 USDT",
      "8.055335 BTC",
    ],
  ])("%s", (_name, steps, shown154, shownBtc) => {
    let reserves: ServiceReserves = {};
    let direction154 = defaultDirection;
    for (const step of steps) {
      if (step[0] === "answer") reserves = withCalculatedReserve(reserves, step[1], step[2]);
      else {
        reserves = withLoadedRows(reserves, step[1]);
        direction154 = step[1][0]!;
      }
    }
    expect(reserveTextOf(direction154, reserves)).toBe(shown154);
    expect(reserveTextOf(btc, reserves)).toBe(shownBtc);
  });
});
