import { describe, expect, it } from "vitest";
import { estimateReceiveAmount, parseLimitAmount, reserveWarning, sanitizeAmountInput, validateAmount } from "./amount";
import { commaNotDecimalText } from "../core/typedNumber";
import { builtinDirections, defaultDirection } from "./catalog";
import type { ExchangeDirection } from "./catalog";

const scraped: ExchangeDirection = { ...defaultDirection, id: "900", minGive: "", maxGive: "", minGet: "", maxGet: "" };
const btc = builtinDirections.find((direction) => direction.id === "47")!;

describe("amount", () => {
  it.each([
    // Kept as typed, by the number rule: nothing dropped, so no digits are joined.
    ["200。5", "200.5"],
    ["２００．５", "200.5"],
    ["10,000", "10,000"],
    ["１０００，５", "1000,5"],
    ["200a5", "200a5"],
    ["200 5", "200 5"],
  ])("sanitizeAmountInput(%j) = %j", (typed, stored) => {
    expect(sanitizeAmountInput(typed)).toBe(stored);
  });

  it.each<[string, ExchangeDirection, string, string, string]>([
    ["empty", defaultDirection, "", "请输入发送金额。", "0"],
    ["zero", defaultDirection, "0", "金额格式不正确，请输入大于 0 的数字。", "0"],
    ["lone point", defaultDirection, ".", "金额格式不正确，请输入大于 0 的数字。", "0"],
    ["point without digits after it", defaultDirection, "5.", "金额格式不正确，请输入大于 0 的数字。", "0"],
    ["below the lower limit", defaultDirection, "150", "该方向最低发送 200 CNY。", "19.8675"],
    ["above the upper limit", defaultDirection, "20000", "该方向最高发送 10000 CNY。", "2649.0066"],
    ["within the limits", defaultDirection, "1000", "", "132.4503"],
    ["limits are inclusive", defaultDirection, "200", "", "26.4901"],
    ["ideographic full stop as the point", defaultDirection, "200。5", "", "26.5563"],
    ["full-width digits and point", defaultDirection, "２００．５", "", "26.5563"],
    ["a comma is no decimal point", defaultDirection, "1000,5", commaNotDecimalText, "0"],
    ["nor a thousands separator", defaultDirection, "10,000", commaNotDecimalText, "0"],
    ["a letter between digits", defaultDirection, "200a5", "金额格式不正确，请输入大于 0 的数字。", "0"],
    ["a space between digits", defaultDirection, "200 5", "金额格式不正确，请输入大于 0 的数字。", "0"],
    ["spaces around", defaultDirection, " 1000 ", "", "132.4503"],
    ["eight decimals for BTC", btc, "2000", "", "0.00387335"],
    ["scraped direction has no bounds", scraped, "1", "", "0.1325"],
    ["scraped direction, huge amount", scraped, "99999999", "", "13245032.9801"],
  ])("%s", (_name, direction, amount, message, estimate) => {
    expect(validateAmount(direction, amount)).toBe(message);
    expect(estimateReceiveAmount(direction, amount)).toBe(estimate);
  });

  it.each<[string, number | null]>([
    ["200 CNY", 200],
    ["1 000,5 CNY", 1000.5],
    ["0.00387335 BTC", 0.00387335],
    ["", null],
    ["CNY 200", null],
  ])("parseLimitAmount(%j)", (limit, value) => {
    expect(parseLimitAmount(limit)).toBe(value);
  });

  it.each<[string, string, boolean]>([
    ["1324.5033", "1684.265 USDT", false],
    ["1684.265", "1684.265 USDT", false],
    ["1700", "1684.265 USDT", true],
    ["1700", "", false],
    ["0", "50 BNB", false],
  ])("an estimate of %s against the reserve %j warns: %s", (receive, reserve, warns) => {
    expect(reserveWarning(receive, reserve) !== "").toBe(warns);
  });
});
