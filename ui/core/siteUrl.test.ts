import { afterEach, describe, expect, it } from "vitest";
import { installFakeBridge } from "../testing/fakeBridge";
import { decodeHtmlEntities, extractAssetUrl, normalizeSiteUrl, shouldProxyImage, tryNormalizeSiteUrl, withReferralId } from "./siteUrl";

// The build settings under test: origin https://exchange.localhost:8443, further hosts
// zentiro.localhost and www.zentiro.localhost.
const origin = "https://exchange.localhost:8443";

describe("decodeHtmlEntities", () => {
  it.each([
    ["a &AMP; b &#038; c", "a & b & c"],
    ["&quot;x&#34; &#039;y&apos;", `"x" 'y'`],
    ["&amp;lt;b&amp;gt;", "<b>"],
    ["&#60;&#062;", "<>"],
  ])("%s", (text, expected) => {
    expect(decodeHtmlEntities(text)).toBe(expected);
  });
});

describe("extractAssetUrl", () => {
  it.each([
    ["plain URL", " https://a.test/x.png ", "https://a.test/x.png"],
    ["a quoted src anywhere beats an earlier unquoted one", `<img src=/a.png data-src="/b.png">`, "/b.png"],
    ["double-quoted src", `<img alt="" SRC = "/captcha/1.png?a=1&amp;b=2">`, "/captcha/1.png?a=1&b=2"],
    ["unquoted src", "<img src=/n.png>", "/n.png"],
    ["empty quoted src", `<img src="">`, ""],
    ["css url with quotes", "url('//zentiro.localhost/a.png')", "//zentiro.localhost/a.png"],
    ["css url without quotes", "url(/a.png)", "/a.png"],
    ["json-escaped", "https:\\/\\/exchange.localhost\\/img\\/a.png", "https://exchange.localhost/img/a.png"],
    ["first URL-like piece", "see /img/x.png now", "/img/x.png"],
    ["no URL-like piece keeps the text", `"abc"`, "abc"],
  ])("%s", (_name, text, expected) => {
    expect(extractAssetUrl(text)).toBe(expected);
  });
});

describe("normalizeSiteUrl", () => {
  it.each([
    ["image fragment with &amp; query", `<img src="/captcha/d.png?a=1&amp;b=2">`, `${origin}/captcha/d.png?a=1&b=2&rid=03593`],
    ["css protocol-relative on a service host", "url('//www.zentiro.localhost/a.png')", `${origin}/a.png?rid=03593`],
    ["http on the bare domain", "http://zentiro.localhost:9000/i.png", `${origin}/i.png?rid=03593`],
    ["existing rid replaced in place, extra ones dropped", "/a?rid=1&x=2&rid=3", `${origin}/a?rid=03593&x=2`],
    ["unrelated host left untouched", "//cdn.example.org/a.png?x=1", "https://cdn.example.org/a.png?x=1"],
    ["empty text resolves to the root", "", `${origin}/?rid=03593`],
  ])("%s", (_name, text, expected) => {
    expect(normalizeSiteUrl(text)).toBe(expected);
  });

  it("throws on input that yields no URL, which tryNormalizeSiteUrl turns into nothing", () => {
    expect(() => normalizeSiteUrl("http://[bad")).toThrow();
    expect(tryNormalizeSiteUrl("http://[bad")).toBeUndefined();
    expect(tryNormalizeSiteUrl("")).toBeUndefined();
    expect(tryNormalizeSiteUrl(42)).toBeUndefined();
    expect(tryNormalizeSiteUrl("/a.png")).toBe(`${origin}/a.png?rid=03593`);
  });
});

describe("withReferralId", () => {
  it.each([
    ["/zh/", "/zh/?rid=03593"],
    ["zh/page?x=1#top", "/zh/page?x=1&rid=03593#top"],
    ["/zh/?rid=9", "/zh/?rid=03593"],
  ])("%s", (path, expected) => {
    expect(withReferralId(path)).toBe(expected);
  });
});

describe("shouldProxyImage", () => {
  afterEach(() => {
    delete window.__KORVEL_HOST__;
  });

  it("proxies only real URLs inside the host", () => {
    expect(shouldProxyImage(`${origin}/a.png`)).toBe(false);
    const bridge = installFakeBridge(() => null);
    expect(shouldProxyImage(`${origin}/a.png`)).toBe(true);
    expect(shouldProxyImage("")).toBe(false);
    expect(shouldProxyImage("data:image/png;base64,AA")).toBe(false);
    expect(shouldProxyImage("blob:x")).toBe(false);
    bridge.uninstall();
  });
});
