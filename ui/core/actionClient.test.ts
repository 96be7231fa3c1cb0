import { afterEach, describe, expect, it } from "vitest";
import { buildActionUrl, callAction, encodeForm, fetchSitePage, withSiteLangPrefix } from "./actionClient";
import { BackendUnavailableError } from "./bridge";
import { installFakeBridge, jsonResponse, response } from "../testing/fakeBridge";
import type { FakeBridge } from "../testing/fakeBridge";

const session = { yid: "ab12", ynd: "0" };

describe("encodeForm", () => {
  it.each<[string, Record<string, string | number | boolean | null | undefined>, string]>([
    ["booleans, null and undefined", { a: true, b: false, c: null, d: undefined, e: 0, f: "x y" }, "a=1&b=0&e=0&f=x+y"],
    ["empty record", {}, ""],
    ["form-urlencoded set", { q: "a&b=c/~*-._", 名: "值" }, "q=a%26b%3Dc%2F%7E*-._&%E5%90%8D=%E5%80%BC"],
    ["numbers in shortest form", { n: 1.5, m: 1e21 }, "n=1.5&m=1e%2B21"],
    ["empty text kept", { e: "" }, "e="],
  ])("%s", (_name, record, expected) => {
    expect(encodeForm(record)).toBe(expected);
  });
});

describe("buildActionUrl", () => {
  it("orders meth, yid, ynd, lang, then the extra query", () => {
    expect(buildActionUrl(session, "loginform", "POST")).toBe("/premium_site_action-loginform.html?meth=post&yid=ab12&ynd=0&lang=zh");
    expect(buildActionUrl(session, "refresh_status_bids", "GET", { auto_check: "1" })).toBe(
      "/premium_site_action-refresh_status_bids.html?meth=get&yid=ab12&ynd=0&lang=zh&auto_check=1",
    );
  });

  it("replaces a same-named field in place", () => {
    expect(buildActionUrl(session, "x", "POST", { lang: "en", z: 1 })).toBe(
      "/premium_site_action-x.html?meth=post&yid=ab12&ynd=0&lang=en&z=1",
    );
  });

  it.each([{ ynd: "0" }, { yid: "", ynd: "0" }])("refuses a session without yid (%j)", (bad) => {
    expect(() => buildActionUrl(bad, "x", "POST")).toThrow("会话参数 yid 尚未初始化");
  });
});

describe("callAction and fetchSitePage", () => {
  let bridge: FakeBridge | undefined;
  afterEach(() => bridge?.uninstall());

  it("sends a POST with an encoded body, an empty body when none, and a GET with no body field", async () => {
    bridge = installFakeBridge(() => jsonResponse({ status: "success" }));
    await callAction(session, "loginform", { body: { logmail: "a b", submit: "Sign in" } });
    await callAction(session, "captcha_reload");
    await callAction(session, "refresh_status_bids", { method: "GET", body: { ignored: 1 } });
    const requests = bridge.calls.map((call) => call.args.request as Record<string, unknown>);
    expect(requests[0]).toEqual({
      method: "POST",
      url: "/premium_site_action-loginform.html?meth=post&yid=ab12&ynd=0&lang=zh",
      body: "logmail=a+b&submit=Sign+in",
    });
    expect(requests[1].body).toBe("");
    expect(requests[2]).not.toHaveProperty("body");
    expect(requests[2].method).toBe("GET");
  });

  it("returns a refusal answer as it is", async () => {
    bridge = installFakeBridge(() => jsonResponse({ status: "error", status_text: "no" }));
    await expect(callAction(session, "x")).resolves.toEqual({ status: "error", status_text: "no" });
  });

  it.each<[string, () => unknown, string]>([
    ["HTTP failure", () => jsonResponse({}, 502), "服务暂时出错（代码 502），请稍后重试。"],
    ["body not JSON", () => response("<html>"), "后端返回不是有效 JSON"],
    ["host error text", () => Promise.reject("backend request failed: timeout"), "backend request failed: timeout"],
  ])("fails on %s", async (_name, answer, message) => {
    bridge = installFakeBridge(answer);
    await expect(callAction(session, "x")).rejects.toThrow(message);
  });

  it("sends nothing without a yid", async () => {
    bridge = installFakeBridge(() => jsonResponse({}));
    await expect(callAction({ yid: "", ynd: "0" }, "x")).rejects.toThrow("会话参数 yid 尚未初始化");
    expect(bridge.calls).toHaveLength(0);
  });

  it("throws BackendUnavailableError without the host", async () => {
    await expect(callAction(session, "x")).rejects.toBeInstanceOf(BackendUnavailableError);
    await expect(fetchSitePage("/zh/")).rejects.toBeInstanceOf(BackendUnavailableError);
  });

  it("fetches a page by GET with a leading slash, failing on a bad status", async () => {
    bridge = installFakeBridge((_cmd, args) =>
      (args.request as { url: string }).url === "/zh/account/" ? response("<p>ok</p>") : response("", 404),
    );
    await expect(fetchSitePage("zh/account/")).resolves.toBe("<p>ok</p>");
    await expect(fetchSitePage("/missing")).rejects.toThrow("服务未能处理这个请求（代码 404），请稍后重试。");
    expect(bridge.calls[0].args.request).toEqual({ method: "GET", url: "/zh/account/" });
  });
});

describe("withSiteLangPrefix", () => {
  it.each([
    ["account/", "/zh/account/"],
    ["/account/", "/zh/account/"],
    ["/zh/", "/zh/"],
    ["/zh/security/", "/zh/security/"],
    ["/zhx/", "/zh/zhx/"],
  ])("%s → %s", (path, expected) => {
    expect(withSiteLangPrefix(path)).toBe(expected);
  });
});
