import { describe, expect, it } from "vitest";
import { chatFrameFontFiles, chatFrameFontSheet } from "./chatFrameFonts";

// Shaped like the page's built stylesheet: display faces, the subset face quoted, the full face's
// slices unquoted with one inlined as data:, and ordinary rules between them.
const pageCss =
  '@font-face{font-family:Orbitron;src:url(./orbitron-latin-500.woff2) format("woff2")}' +
  '@font-face{font-family:"Korvel Han";font-weight:100 599;src:url(./korvel-han-500-AB.woff2) format("woff2")}' +
  "body{font-family:var(--cy-font-body)}" +
  "@font-face{font-family:Noto Sans SC Variable;src:url(data:font/woff2;base64,d09G) format(\"woff2\");unicode-range:U+4E00}" +
  '@font-face{font-family:Noto Sans SC Variable;src:url(./noto-sans-sc-5-wght-normal-CD.woff2)format("woff2-variations");unicode-range:U+4E01}';

describe("chatFrameFontSheet", () => {
  it("keeps only the Chinese faces, with their fonts named from the build's root", () => {
    const faces = chatFrameFontSheet(pageCss, "assets/index-x.css");
    expect(faces.families.sort()).toEqual(["Korvel Han", "Noto Sans SC Variable"]);
    expect(faces.files).toEqual(["assets/korvel-han-500-AB.woff2", "assets/noto-sans-sc-5-wght-normal-CD.woff2"]);
    expect(faces.sheet.split("\n")).toEqual([
      '@font-face{font-family:"Korvel Han";font-weight:100 599;src:url(assets/korvel-han-500-AB.woff2) format("woff2")}',
      '@font-face{font-family:Noto Sans SC Variable;src:url(data:font/woff2;base64,d09G) format("woff2");unicode-range:U+4E00}',
      '@font-face{font-family:Noto Sans SC Variable;src:url(assets/noto-sans-sc-5-wght-normal-CD.woff2)format("woff2-variations");unicode-range:U+4E01}',
      "",
    ]);
    // What the chat origin serves is exactly what the build wrote the sheet to ask for.
    expect(chatFrameFontFiles(faces.sheet)).toEqual(faces.files);
  });

  it.each([
    ["quoted, from a nested folder", '@font-face{font-family:"X";src:url("../fonts/x.woff2")}', "assets/css/a.css", ["assets/fonts/x.woff2"]],
    ["bare name beside the sheet", "@font-face{font-family:'X';src:url(x.woff2),url(x.woff)}", "assets/a.css", ["assets/x.woff2", "assets/x.woff"]],
    ["other families and plain rules", '@font-face{font-family:Y;src:url(y.woff2)}a{src:url(z.woff2)}', "assets/a.css", []],
  ])("%s", (_name, css, file, files) => {
    const faces = chatFrameFontSheet(css, file, ["X"]);
    expect(faces.files).toEqual(files);
    expect(chatFrameFontFiles(faces.sheet)).toEqual(files);
  });

  it("refuses a face whose font lies outside the build", () => {
    expect(() => chatFrameFontSheet('@font-face{font-family:X;src:url(https://fonts.example/x.woff2)}', "assets/a.css", ["X"])).toThrow(
      "the X face in assets/a.css names a font outside the build: https://fonts.example/x.woff2",
    );
  });
});

describe("chatFrameFontFiles", () => {
  it.each([
    ["plain relative names, once each", "url(assets/a.woff2) url('assets/b.woff2') url(\"assets/a.woff2\")", ["assets/a.woff2", "assets/b.woff2"]],
    ["never data:, absolute, rooted or climbing URLs", "url(data:font/woff2;base64,AA) url(http://x/a.woff2) url(/a.woff2) url(../a.woff2)", []],
  ])("%s", (_name, sheet, files) => expect(chatFrameFontFiles(sheet)).toEqual(files));
});
