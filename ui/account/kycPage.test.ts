import { describe, expect, it } from "vitest";
import { buildKycOverview, checkKycFileType, readKycUploadResult } from "./kycPage";
import type { KycForm, KycPage } from "./kycPage";

const res = `<div class="ustbl_res"><a href="/f/x.png">passport.png</a> <span class="js_usve_del" data-id="91"></span></div>`;

describe("readKycUploadResult", () => {
  it.each<[string, unknown, ReturnType<typeof readKycUploadResult>]>([
    [
      "HTML in response with an id",
      { status: "success", status_text: "文件已上传", response: res, id: 91 },
      { uploaded: true, uploadedText: "passport.png", deleteId: "91" },
    ],
    [
      "HTML in html, id from its data-id",
      { status: "success", message: "文件已上传", html: res },
      { uploaded: true, uploadedText: "passport.png", deleteId: "91" },
    ],
    ["HTML in data", { status: "success", data: res }, { uploaded: true, uploadedText: "passport.png", deleteId: "91" }],
    [
      "HTML without .ustbl_res, id from file_id",
      { data: `<p> </p><input name="file_id" value="12">` },
      { uploaded: true, uploadedText: "文件已上传", deleteId: "12" },
    ],
    ["id only", { status: "success", id: "93" }, { uploaded: true, uploadedText: "文件已上传", deleteId: "93" }],
    [
      "status line only",
      { status: "success", status_text: " 文件\n已上传 " },
      { uploaded: true, uploadedText: "文件 已上传", deleteId: undefined },
    ],
    [
      "markup in the status line",
      { status: "success", id: 7, status_text: '<img src="x" onerror="probe()"><b>已上传</b>' },
      { uploaded: true, uploadedText: "已上传", deleteId: "7" },
    ],
    ["none of them", { status: "success" }, { uploaded: false, uploadedText: "上传接口未返回文件状态" }],
    ["blank HTML and nothing else", { status: "success", response: "  " }, { uploaded: false, uploadedText: "上传接口未返回文件状态" }],
    [
      "an object for the page, with its own toString",
      JSON.parse('{"status":"success","html":{"toString":1}}'),
      { uploaded: false, uploadedText: "上传接口未返回文件状态" },
    ],
    ["not an object", "ok", { uploaded: false, uploadedText: "上传接口未返回文件状态" }],
    ["a list", [res], { uploaded: false, uploadedText: "上传接口未返回文件状态" }],
  ])("%s", (_name, answer, expected) => {
    expect(readKycUploadResult(answer)).toEqual(expected);
  });
});

describe("checkKycFileType", () => {
  const refusal = "仅支持 .gif, .jpg, .jpeg, .jpe, .png 图片";
  it.each<[string, string]>([
    ["/home/a/scan.PNG", ""],
    ["C:\\Users\\a\\photo.JPG", ""],
    ["/tmp/a.b/photo.jpe", ""],
    ["/tmp/scan.pdf", refusal],
    ["/tmp/png", refusal],
    ["/tmp/photo.png/", refusal],
    ["/tmp/x.png.exe", refusal],
  ])("%j", (path, expected) => {
    expect(checkKycFileType(path)).toBe(expected);
  });
});

describe("buildKycOverview", () => {
  const named: KycForm = { id: "3101", uv1: "Zhang", uv2: "Wei", uv3: "" };
  const unnamed: KycForm = { ...named, uv2: " " };
  const page = (...statuses: string[]): KycPage => ({
    id: "3101",
    instructions: [],
    slots: { passport: { key: "passport", title: "", uploaded: false }, selfie: { key: "selfie", title: "", uploaded: false } },
    requests: statuses.map((status) => ({ date: "01.02.2026 10:00", status })),
    hasExistingRequests: statuses.length > 0,
  });
  type Row = [string, boolean, boolean, boolean, KycForm, KycPage | null, string, string, string, string[], boolean];
  it.each<Row>([
    [
      "nothing yet",
      false,
      false,
      false,
      named,
      null,
      "先补齐账户资料",
      "neutral",
      "profile",
      ["active", "pending", "pending", "pending"],
      false,
    ],
    [
      "no page, profile ready",
      true,
      false,
      false,
      named,
      null,
      "上传护照照片",
      "neutral",
      "passport",
      ["complete", "active", "pending", "pending"],
      false,
    ],
    [
      "passport ready",
      true,
      true,
      false,
      named,
      null,
      "上传手持照",
      "neutral",
      "selfie",
      ["complete", "complete", "active", "pending"],
      false,
    ],
    [
      "both ready, name missing",
      true,
      true,
      true,
      unnamed,
      null,
      "确认提交姓名",
      "neutral",
      "sync",
      ["complete", "complete", "complete", "pending"],
      false,
    ],
    [
      "ready to submit",
      true,
      true,
      true,
      named,
      page(),
      "可以提交认证",
      "success",
      "submit",
      ["complete", "complete", "complete", "active"],
      true,
    ],
    [
      "newest pending",
      true,
      true,
      true,
      named,
      page("Pending · 审核中", "Rejected"),
      "认证记录审核中",
      "neutral",
      "sync",
      ["complete", "complete", "complete", "complete"],
      true,
    ],
    [
      "newest approved",
      false,
      false,
      false,
      named,
      page("Approved · 已通过"),
      "认证记录已通过",
      "success",
      "sync",
      ["active", "pending", "pending", "complete"],
      false,
    ],
    [
      "newest rejected",
      true,
      true,
      true,
      named,
      page("Rejected · 姓名与账户资料不一致"),
      "认证记录需处理",
      "danger",
      "sync",
      ["complete", "complete", "complete", "danger"],
      true,
    ],
  ])("%s", (_name, profileReady, passportReady, selfieReady, form, kycPage, title, tone, next, stages, canSubmit) => {
    const overview = buildKycOverview({ profileReady, passportReady, selfieReady, form, page: kycPage });
    expect([overview.title, overview.tone, overview.nextAction]).toEqual([title, tone, next]);
    expect(overview.stages.map((stage) => stage.state)).toEqual(stages);
    expect(overview.canSubmit).toBe(canSubmit);
    expect(overview.uploadedCount).toBe(Number(passportReady) + Number(selfieReady));
  });

  it("details a request with its date and labels the next action", () => {
    const overview = buildKycOverview({
      profileReady: true,
      passportReady: true,
      selfieReady: true,
      form: named,
      page: page("Approved · 已通过"),
    });
    expect(overview.detail).toBe("Approved · 已通过 · 01.02.2026 10:00");
    expect(overview.nextActionLabel).toBe("刷新状态");
    expect(overview.stages[3]?.detail).toBe("Approved · 已通过");
    const fresh = buildKycOverview({ profileReady: false, passportReady: false, selfieReady: false, form: unnamed, page: null });
    expect(fresh.stages.map((stage) => stage.detail)).toEqual(["缺失", "待上传", "待上传", "待填写"]);
  });
});
