import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import subsetFont from "subset-font";
import { describe, expect, it } from "vitest";
import { cmapCodePoints, missingFromFont, pageTextChars } from "./pageText";

describe("pageTextChars", () => {
  it.each([
    ["literal Chinese text", ['const a="登录成功，正在跳转…";'], ["…", "在", "功", "成", "登", "跳", "转", "录", "正", "，"]],
    ["escaped text in minified code", ['x("\\u767b\\u5f55")', "y('\\u{5f55}')"], ["录", "登"]],
    ["Latin, spaces and library regex ranges are left out", ["Sign in ©\u00a0\u3000 /[\\u037F-\\u1FFF\u2c00]/ \ufffd"], []],
    ["duplicates across files count once", ["验证码", "<p>验证</p>", ".x{content:\"码\"}"], ["码", "证", "验"]],
  ])("%s", (_name, sources, expected) => {
    const codes = (chars: string[]) => chars.map((char) => char.codePointAt(0)!).sort((a, b) => a - b);
    expect(codes(pageTextChars(sources))).toEqual(codes(expected));
  });
});

describe("the cmap check on a real subset", () => {
  const require = createRequire(import.meta.url);
  const source = readFileSync(require.resolve("@expo-google-fonts/noto-sans-sc/500Medium/NotoSansSC_500Medium.ttf"));

  it("finds exactly the characters a subset keeps and names the ones it dropped", async () => {
    const sfnt = await subsetFont(source, "登录验证码", { targetFormat: "sfnt" });
    const codes = cmapCodePoints(sfnt);
    for (const char of "登录验证码") expect(codes.has(char.codePointAt(0)!)).toBe(true);
    expect(missingFromFont(["登", "录", "兑", "换"], sfnt)).toEqual(["兑", "换"]);
  });
});
