import { afterEach, describe, expect, it } from "vitest";
import { attrText, firstCssUrl, parseHtml, queryAll, queryAttr, queryText, rawAttr, textOf } from "./htmlScraper";

const page = `<div class="a">  one
  <b>two</b>\t three </div>
<p class="a">second</p>
<span class="x" data-v="  spaced   value " data-raw=" keep  this "></span>
<script>window.__scraped = true;</script>
<img src="/never.png" onerror="window.__scraped = true">`;

afterEach(() => {
  delete (window as { __scraped?: boolean }).__scraped;
});

describe("htmlScraper", () => {
  it.each<[string, (doc: Document) => unknown, unknown]>([
    ["first match text, collapsed", (doc) => queryText(doc, ".a"), "one two three"],
    ["missing element gives empty text", (doc) => queryText(doc, ".missing"), ""],
    ["all matches in document order", (doc) => queryAll(doc, ".a").map(textOf), ["one two three", "second"]],
    ["attribute collapsed", (doc) => queryAttr(doc, ".x", "data-v"), "spaced value"],
    ["missing attribute", (doc) => queryAttr(doc, ".x", "data-none"), ""],
    ["raw attribute as written", (doc) => rawAttr(doc.querySelector(".x"), "data-raw"), " keep  this "],
    ["no element", () => attrText(null, "x"), ""],
    ["null root", () => queryAll(null, "a"), []],
  ])("%s", (_name, read, expected) => {
    expect(read(parseHtml(page))).toEqual(expected);
  });

  it("never runs the markup's scripts or handlers and leaves the live document alone", async () => {
    const before = document.body.innerHTML;
    parseHtml(page);
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect((window as { __scraped?: boolean }).__scraped).toBeUndefined();
    expect(document.body.innerHTML).toBe(before);
  });

  it.each<[string, string | undefined]>([
    ["background: url(/a.png) no-repeat", "/a.png"],
    ["background-image: URL('/b c.png');", "/b c.png"],
    ['background: url("https://x/y.png")', "https://x/y.png"],
    ["background: url()", undefined],
    ["color: red", undefined],
  ])("firstCssUrl(%j)", (style, expected) => {
    expect(firstCssUrl(style)).toBe(expected);
  });
});
