import { describe, expect, it, vi } from "vitest";
import { BackendUnavailableError, HostCommandError } from "./bridge";
import {
  errorMessage,
  failureNotice,
  htmlToText,
  mapFieldErrors,
  mapOrderFieldErrors,
  messageFromValue,
  requireText,
  statusTextOr,
  statusTone,
  validateEmail,
  validateIpList,
} from "./messages";

describe("messageFromValue", () => {
  it.each<[string, unknown, string]>([
    ["html text", "<b>坏</b>  值", "坏 值"],
    ["empty text", "", "请检查此项"],
    ["tags only", "<br/>", "请检查此项"],
    ["number", 0, "0"],
    ["boolean", false, "false"],
    ["array joined with full-width comma", ["<b>坏</b>", 3], "坏，3"],
    ["empty text inside an array", ["", "x"], "请检查此项，x"],
    ["empty array", [], "请检查此项"],
    ["record text first", { message: "m", text: "t" }, "t"],
    ["record falls through to value", { value: ["a", "b"] }, "a，b"],
    ["empty record", {}, "请检查此项"],
    ["null", null, "请检查此项"],
    ["undefined", undefined, "请检查此项"],
  ])("%s", (_name, value, expected) => {
    expect(messageFromValue(value)).toBe(expected);
  });

  it("htmlToText gives the empty text for a non-text value", () => {
    expect(htmlToText(5)).toBe("");
    expect(htmlToText(" a <i>b</i>\n\tc ")).toBe("a b c");
    expect(htmlToText("余额 &lt; 10&nbsp;USDT")).toBe("余额 < 10 USDT");
  });
});

describe("mapFieldErrors", () => {
  it.each<[string, unknown, FieldList, Record<string, string>]>([
    [
      "record source, trimmed and lower-cased names",
      { error_fields: { " EMAIL ": "<i>bad</i>", other: "x" } },
      { allowed: ["email"] },
      { email: "bad" },
    ],
    ["array of names carries the default message", { errors: ["email", "", 7] }, { allowed: ["email"] }, { email: "请检查此项" }],
    [
      "array of records: name/field/id and text/message/error/value",
      { errors: [{ field: "email", message: "m1" }, { id: "pass", value: 4 }, { text: "no name" }] },
      { allowed: ["email", "pass"] },
      { email: "m1", pass: "4" },
    ],
    [
      "errors overrides error_fields for the same field",
      { error_fields: { email: "first" }, errors: { email: "second" } },
      { allowed: ["email"] },
      { email: "second" },
    ],
    [
      "alias target taken even when not allowed",
      { errors: { captcha: "wrong" } },
      { allowed: ["email"], aliases: { captcha: "number" } },
      { number: "wrong" },
    ],
    ["non-record sources ignored", { error_fields: "email", errors: 3 }, { allowed: ["email"] }, {}],
  ])("%s", (_name, answer, { allowed, aliases }, expected) => {
    expect(mapFieldErrors(answer, allowed, aliases)).toEqual(expected);
  });
});

interface FieldList {
  allowed: string[];
  aliases?: Record<string, string>;
}

describe("mapOrderFieldErrors", () => {
  const form = { fields: [{ name: "account2" }, { name: "cf6" }] };

  it("maps aliases, keeps form fields and sum1, and drops the rest", () => {
    const answer = {
      error_fields: { captcha: "c", amount: "too small", account2: "bad", unknown: "x", " cf6": "not trimmed" },
    };
    expect(mapOrderFieldErrors(answer, form)).toEqual({ number: "c", sum1: "too small", account2: "bad" });
  });

  it("reads error words from answer fields named like the form's fields", () => {
    const answer = { number: "Captcha is WRONG", cf6: "Field required", account2: "fine" };
    expect(mapOrderFieldErrors(answer, form)).toEqual({ number: "Captcha is WRONG", cf6: "Field required" });
  });
});

describe("input checks", () => {
  it.each<[string, string, string]>([
    ["requireText blank", requireText(" \t", "密码"), "请填写密码。"],
    ["requireText filled", requireText(" a ", "密码"), ""],
    ["email blanks", validateEmail("   "), "请填写邮箱。"],
    ["email without dot after the at sign", validateEmail("a@host", "联系邮箱"), "请输入有效的联系邮箱。"],
    ["email with two at signs", validateEmail("a@b@c.d"), "请输入有效的邮箱。"],
    ["email valid, trimmed", validateEmail(" a@b.cn "), ""],
    ["ip list empty", validateIpList("  "), ""],
    ["ip list refuses the bad piece", validateIpList("1.2.3.4, 5.6.7.8;bad"), "IP 地址格式不正确：bad"],
    ["ip group above 255", validateIpList("10.0.0.1\n192.168.1.256"), "IP 地址格式不正确：192.168.1.256"],
    ["ip groups at the bounds", validateIpList("0.0.0.0 255.255.255.255"), ""],
    ["ip with five groups", validateIpList("1.2.3.4.5"), "IP 地址格式不正确：1.2.3.4.5"],
  ])("%s", (_name, actual, expected) => {
    expect(actual).toBe(expected);
  });
});

describe("errorMessage and statusTextOr", () => {
  it.each<[string, unknown, string]>([
    ["no host", new BackendUnavailableError(), "当前环境暂不能发送真实请求，请在客户端中操作。"],
    ["error object", new Error("后端请求失败：HTTP 502"), "后端请求失败：HTTP 502"],
    ["thrown text", "boom", "操作失败，请稍后重试。"],
    [
      "dropped connection",
      new HostCommandError("backend_request", "Backend request failed for https://x/zh/: Connection reset"),
      "网络连接失败，请检查网络后重试。",
    ],
    [
      "unreadable body",
      new HostCommandError("backend_request", "Failed to read backend response: short read"),
      "服务返回的数据不完整，请稍后重试。",
    ],
    [
      "redirect loop",
      new HostCommandError("backend_request", "Backend redirect limit exceeded for https://x/"),
      "服务跳转异常，请稍后重试。",
    ],
    ["other host refusal", new HostCommandError("backend_request", "Only https://x requests are allowed"), "客户端请求失败，请稍后重试。"],
    [
      "upload over the limit",
      new HostCommandError("backend_upload_file", "Upload file exceeds 128 MB"),
      "文件超过 128 MB 上限，请重新选择。",
    ],
    [
      "upload not picked",
      new HostCommandError("backend_upload_file", "Upload file was not chosen in the file dialog"),
      "所选文件无法上传，请重新选择。",
    ],
  ])("%s", (_name, error, expected) => {
    expect(errorMessage(error)).toBe(expected);
  });

  it.each<[unknown, string]>([
    [{ status_text: "" }, "fallback"],
    [{ status_text: null }, "fallback"],
    [{}, "fallback"],
    [{ status_text: "<strong>错误！</strong> 账号或密码不正确。" }, "错误！ 账号或密码不正确。"],
    [{ status_text: "A &amp; B &lt;b&gt; &#36830;&#x63a5; &nbsp;&copy2;" }, "A & B <b> 连接 &copy2;"],
    [{ status_text: "<br/>" }, "fallback"],
    [JSON.parse('{"status_text":{"toString":1}}'), "fallback"],
    [{ status_text: 404 }, "404"],
  ])("statusTextOr(%j)", (answer, expected) => {
    expect(statusTextOr(answer, "fallback")).toBe(expected);
  });
});

describe("failureNotice", () => {
  it("keeps a host failure's technical text for the user to expand and for the error stream", () => {
    const spy = vi.spyOn(console, "error").mockImplementation(() => {});
    const text = "Backend request failed for https://x/logout: Connection reset by peer";
    expect(failureNotice(new HostCommandError("backend_request", text))).toEqual({
      tone: "info",
      text: "网络连接失败，请检查网络后重试。",
      detail: text,
      lasting: true,
    });
    expect(spy).toHaveBeenCalledWith(`Korvel: ${text}`);
    spy.mockRestore();
  });

  it("shows the page's own errors as they are, with nothing to expand; a failure stays until dismissed", () => {
    expect(failureNotice(new Error("后端请求失败：HTTP 502"))).toEqual({ tone: "info", text: "后端请求失败：HTTP 502", lasting: true });
  });
});

describe("statusTone", () => {
  it.each<[string, string]>([
    ["Rejected", "danger"],
    ["not  approved", "danger"],
    ["Unverified", "danger"],
    ["审核未通过", "danger"],
    ["Approved", "success"],
    ["passed", "success"],
    ["Pass", "success"],
    ["passport", "neutral"],
    ["已认证", "success"],
    ["pending", "neutral"],
    ["  ", "neutral"],
  ])("%s → %s", (text, tone) => {
    expect(statusTone(text)).toBe(tone);
  });
});
