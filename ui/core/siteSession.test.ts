import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { deferred, entryPage, installFakeBridge, response } from "../testing/fakeBridge";
import type { FakeBridge, HostHandler } from "../testing/fakeBridge";
import {
  bootstrapSiteSession,
  clearSiteSession,
  describeResponse,
  ensureReferralSession,
  getSiteSession,
  parseActionParams,
} from "./siteSession";
import type { BackendResponse } from "./bridge";

const switchPrefix = "/premium_site_action-set_site_lang.html?";

interface SiteScript {
  hasCookies?: boolean;
  entry?: () => BackendResponse | Promise<BackendResponse>;
  langSwitch?: () => BackendResponse;
  home?: () => BackendResponse;
}

// A host whose jar starts with or without cookies and whose reset empties it.
function siteHost(script: SiteScript = {}): HostHandler {
  let hasCookies = script.hasCookies ?? false;
  return (cmd, args) => {
    if (cmd === "backend_session_state") return { hasCookies };
    if (cmd === "reset_backend_session") {
      hasCookies = false;
      return null;
    }
    const url = (args.request as { url: string }).url;
    hasCookies = true;
    if (url === "/zh/?rid=03593") return script.entry?.() ?? response(entryPage("entry", "5"));
    if (url.startsWith(switchPrefix)) return script.langSwitch?.() ?? response("", 302);
    if (url === "/zh/") return script.home?.() ?? response(entryPage("home", "7"));
    throw new Error(`unexpected ${url}`);
  };
}

let bridge: FakeBridge | undefined;
function host(script: SiteScript = {}): FakeBridge {
  bridge = installFakeBridge(siteHost(script));
  return bridge;
}
beforeEach(() => {
  clearSiteSession();
});
afterEach(() => {
  bridge?.uninstall();
  bridge = undefined;
  vi.restoreAllMocks();
});

describe("parseActionParams", () => {
  it.each<[string, string, object]>([
    ["&amp; between fields", `<a href='/premium_site_action-x.html?yid=a1&amp;ynd=2&amp;lang=en'>`, { yid: "a1", ynd: "2", lang: "en" }],
    ["defaults for ynd and lang", `<a href="/PREMIUM_SITE_ACTION-x.html?yid=b">`, { yid: "b", ynd: "0", lang: "zh" }],
  ])("%s", (_name, html, expected) => {
    expect(parseActionParams(html)).toEqual(expected);
  });

  it.each([
    ["<p>no link</p>", "未在入口页面找到动作接口参数"],
    [`<a href="/premium_site_action-x.html?yid=&amp;ynd=1">`, "入口页面缺少 yid 参数"],
    [`<a href="/premium_site_action-x.html">`, "入口页面缺少 yid 参数"],
  ])("refuses %s", (html, message) => {
    expect(() => parseActionParams(html)).toThrow(message);
  });
});

describe("describeResponse", () => {
  const base = { status: 502, ok: false, finalUrl: "https://e/zh/", contentType: "text/html" };
  it("keeps 120 characters of the collapsed body", () => {
    const text = describeResponse({ ...base, body: `  ${"x".repeat(500)}` });
    expect(text).toBe(`HTTP 502，URL https://e/zh/，响应片段：${"x".repeat(120)}`);
  });
  it("drops the snippet part for an empty body", () => {
    expect(describeResponse({ ...base, body: " \n " })).toBe("HTTP 502，URL https://e/zh/");
  });
});

describe("bootstrap", () => {
  it("runs entry, language switch and /zh/ in order and takes the /zh/ parameters", async () => {
    const site = host();
    const session = await bootstrapSiteSession();
    expect(session).toMatchObject({ yid: "home", ynd: "7", lang: "zh", ready: true, referralReady: true, referralCleanEntry: true });
    const urls = site.requestUrls();
    expect(urls[0]).toBe("/zh/?rid=03593");
    expect(urls[1]).toBe(
      `${switchPrefix}meth=get&yid=entry&ynd=5&lang=zh&return_url=${encodeURIComponent("https://exchange.localhost:8443/zh/")}`,
    );
    expect(urls[2]).toBe("/zh/");
  });

  it("shares one bootstrap among concurrent callers", async () => {
    const site = host();
    const [a, b] = await Promise.all([getSiteSession(), getSiteSession()]);
    expect(a).toBe(b);
    expect(site.requestUrls()).toHaveLength(3);
    await getSiteSession();
    expect(site.requestUrls()).toHaveLength(3);
  });

  it("forgets a failed bootstrap so the next call starts again", async () => {
    let fail = true;
    host({ entry: () => (fail ? response("down", 503) : response(entryPage("e"))) });
    await expect(getSiteSession()).rejects.toThrow("入口页面请求失败：HTTP 503，URL https://exchange.localhost:8443/，响应片段：down");
    fail = false;
    await expect(getSiteSession()).resolves.toMatchObject({ yid: "home" });
  });

  it("refuses a language switch that is neither a success nor a redirect", async () => {
    host({ langSwitch: () => response("", 500) });
    await expect(bootstrapSiteSession()).rejects.toThrow("中文语言切换失败：HTTP 500");
  });

  it("keeps the entry parameters and warns when /zh/ fails afterwards", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    host({ home: () => response("oops", 500) });
    await expect(bootstrapSiteSession()).resolves.toMatchObject({ yid: "entry", ynd: "5" });
    expect(warn).toHaveBeenCalledWith(expect.stringContaining("中文入口页面请求异常：HTTP 500"));
  });

  it("marks a visit that began with cookies as not clean", async () => {
    host({ hasCookies: true });
    await expect(getSiteSession()).resolves.toMatchObject({ referralCleanEntry: false });
  });

  it("lets a bootstrap in flight during clearSiteSession still finish", async () => {
    const entry = deferred<BackendResponse>();
    const site = host({ entry: () => entry.promise });
    const flight = getSiteSession();
    await vi.waitFor(() => expect(site.requestUrls()).toHaveLength(1));
    clearSiteSession();
    entry.resolve(response(entryPage("late")));
    await expect(flight).resolves.toMatchObject({ ready: true });
    // The finished flight is current again: no new requests.
    await getSiteSession();
    expect(site.requestUrls()).toHaveLength(3);
  });
});

describe("ensureReferralSession", () => {
  it("resets a session that did not start clean, once", async () => {
    const site = host({ hasCookies: true });
    await getSiteSession();
    const first = await ensureReferralSession({ mode: "guest-only", isAuthenticated: false });
    expect(first.reset).toBe(true);
    expect(first.session.referralCleanEntry).toBe(true);
    expect(site.calls.filter((call) => call.cmd === "reset_backend_session")).toHaveLength(1);
    const count = site.calls.length;
    const second = await ensureReferralSession({ mode: "guest-only", isAuthenticated: false });
    expect(second).toEqual({ session: first.session, reset: false });
    expect(site.calls).toHaveLength(count);
  });

  it("shares one reset among concurrent callers", async () => {
    const site = host({ hasCookies: true });
    const request = { mode: "guest-only", isAuthenticated: false } as const;
    const [a, b] = await Promise.all([ensureReferralSession(request), ensureReferralSession(request)]);
    expect(a).toEqual(b);
    expect(a.reset).toBe(true);
    expect(site.calls.filter((call) => call.cmd === "reset_backend_session")).toHaveLength(1);
    expect(site.requestUrls()).toHaveLength(3);
  });

  it("never resets for a signed-in user", async () => {
    const site = host({ hasCookies: true });
    const result = await ensureReferralSession({ mode: "guest-only", isAuthenticated: true });
    expect(result.reset).toBe(false);
    expect(result.session.referralCleanEntry).toBe(false);
    expect(site.calls.some((call) => call.cmd === "reset_backend_session")).toBe(false);
  });
});
