import { describe, expect, it } from "vitest";
import { readDecimal, typedText } from "./typedNumber";
import type { DecimalReading } from "./typedNumber";

describe("typedText", () => {
  it.each<[string, string | undefined, string]>([
    ["１０００", "decimal", "1000"],
    ["１，０００．５", "decimal", "1,000.5"],
    ["200。5", "decimal", "200.5"],
    ["２００｡５", "decimal", "200.5"],
    ["１３８ ００１３ ８０００", "tel", "138 0013 8000"],
    ["４２", "numeric", "42"],
    ["1000", "numeric", "1000"],
    // Text fields keep what was typed, full-width signs included.
    ["张三（收款）。", "text", "张三（收款）。"],
    ["ＡＢＣ１", undefined, "ＡＢＣ１"],
  ])("%j in a %s field reads %j", (typed, mode, kept) => {
    expect(typedText(typed, mode)).toBe(kept);
  });
});

describe("readDecimal", () => {
  it.each<[string, DecimalReading]>([
    ["200.5", { kind: "number", value: 200.5 }],
    ["200。5", { kind: "number", value: 200.5 }],
    ["２００．５", { kind: "number", value: 200.5 }],
    [" 7 ", { kind: "number", value: 7 }],
    ["", { kind: "empty" }],
    ["  ", { kind: "empty" }],
    ["10,000", { kind: "comma" }],
    ["１０，５", { kind: "comma" }],
    ["1.2.3", { kind: "format" }],
    ["200。5。1", { kind: "format" }],
    ["1 000", { kind: "format" }],
    ["¥1000", { kind: "format" }],
    ["-5", { kind: "format" }],
    ["5.", { kind: "format" }],
  ])("%j", (typed, reading) => {
    expect(readDecimal(typed)).toEqual(reading);
  });
});
