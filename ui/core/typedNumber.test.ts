import { describe, expect, it } from "vitest";
import { typedText } from "./typedNumber";

describe("typedText", () => {
  it.each<[string, string | undefined, string]>([
    ["１０００", "decimal", "1000"],
    ["１，０００．５", "decimal", "1,000.5"],
    ["１３８ ００１３ ８０００", "tel", "138 0013 8000"],
    ["４２", "numeric", "42"],
    ["1000", "numeric", "1000"],
    // Text fields keep what was typed, full-width signs included.
    ["张三（收款）", "text", "张三（收款）"],
    ["ＡＢＣ１", undefined, "ＡＢＣ１"],
  ])("%j in a %s field reads %j", (typed, mode, kept) => {
    expect(typedText(typed, mode)).toBe(kept);
  });
});
