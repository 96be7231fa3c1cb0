// The account controllers through the holder, against a scripted host that serves pages saved
// from the local service and answers the actions.
import { act, renderHook } from "@testing-library/react";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { AuthState } from "../core/authMarkers";
import type { BackendResponse } from "../core/bridge";
import { deferred, entryPage, installFakeBridge, jsonResponse, response } from "../testing/fakeBridge";
import type { FakeBridge } from "../testing/fakeBridge";
import type { ActionAnswer, SyncState } from "../core/messages";
import type { Notice } from "../core/notice";
import { clearSiteSession } from "../core/siteSession";
import { parseAccountPage } from "./accountPage";
import type { AccountPanelKey, RunAction } from "./accountTypes";
import { useAccountFeatures } from "./useAccountFeatures";

const fixture = (name: string) => readFileSync(join(__dirname, "fixtures", name), "utf8");

type Page = BackendResponse | (() => BackendResponse | Promise<BackendResponse>);
interface Host {
  pages: Record<string, Page>;
  actions: Record<string, (body: URLSearchParams) => unknown>;
  upload: (args: Record<string, unknown>) => unknown;
  dialog: () => unknown;
}

let host: Host;
let bridge: FakeBridge;

function installHost(): void {
  bridge = installFakeBridge(async (cmd, args) => {
    if (cmd === "backend_session_state") return { hasCookies: true };
    if (cmd === "plugin:dialog|open") return host.dialog();
    if (cmd === "backend_upload_file") return host.upload(args.request as Record<string, unknown>);
    const request = args.request as { method: string; url: string; body?: string };
    if (request.url.startsWith("/zh/?") || request.url === "/zh/") return response(entryPage("y1"));
    const action = /premium_site_action-([a-z_]+)\.html/.exec(request.url)?.[1];
    if (action === "set_site_lang") return response("", 302);
    if (action) {
      const handler = host.actions[action];
      if (!handler) throw new Error(`unexpected action ${action}`);
      return jsonResponse(await handler(new URLSearchParams(request.body ?? "")));
    }
    const page = host.pages[request.url];
    if (!page) return response("", 404);
    return typeof page === "function" ? page() : page;
  });
}

beforeEach(() => {
  clearSiteSession();
  host = {
    pages: {
      "/zh/security/": response(fixture("security.html")),
      "/zh/userwallets/": response(fixture("userwallets.html")),
      "/zh/userverify/": response(fixture("userverify-empty.html")),
    },
    actions: {},
    upload: () => jsonResponse({ status: "success", status_text: "文件已上传", id: 91 }),
    dialog: () => "/home/alice/passport.png",
  };
  installHost();
});
afterEach(() => bridge.uninstall());

function actionBodies(name: string): Record<string, string>[] {
  return bridge.calls
    .filter((call) => call.cmd === "backend_request")
    .map((call) => call.args.request as { url: string; body?: string })
    .filter((request) => request.url.includes(`premium_site_action-${name}.html`))
    .map((request) => Object.fromEntries(new URLSearchParams(request.body ?? "")));
}

function orderedBody(name: string, index = 0): [string, string][] {
  const request = bridge.calls
    .filter((call) => call.cmd === "backend_request")
    .map((call) => call.args.request as { url: string; body?: string })
    .filter((r) => r.url.includes(`premium_site_action-${name}.html`))[index];
  return [...new URLSearchParams(request?.body ?? "")];
}

function setup(initial: { panel?: AccountPanelKey; accountSyncState?: SyncState; authState?: AuthState } = {}) {
  const notices: Notice[] = [];
  const withdrawn: Notice[] = [];
  const busy = { value: false };
  const runAction: RunAction = async (operation, fallbackText, origin) => {
    busy.value = true;
    try {
      const answer = await operation();
      const from = origin === undefined ? {} : { origin };
      notices.push({ tone: answer.status === "error" ? "error" : "success", text: String(answer.status_text || fallbackText), ...from });
      return answer;
    } catch (error) {
      notices.push({ tone: "info", text: error instanceof Error ? error.message : String(error) });
      return undefined;
    } finally {
      busy.value = false;
    }
  };
  const accountSync = {
    accountSyncState: initial.accountSyncState ?? ("idle" as SyncState),
    handleRefreshAccountPage: vi.fn(async () => true),
    resetAccountSync: vi.fn(),
  };
  const props = {
    accountPanel: initial.panel ?? ("profile" as AccountPanelKey),
    activeTab: "account",
    authState: initial.authState ?? ("authenticated" as AuthState),
    requireAuthenticatedForAction: vi.fn(() => true),
    runAction,
    setAccountPanel: vi.fn(),
    showNotice: (notice: Notice) => notices.push(notice),
    withdrawNotice: (notice: Notice) => withdrawn.push(notice),
    accountSync,
  };
  const hook = renderHook((p: typeof props) => useAccountFeatures(p), { initialProps: props });
  const rerender = (change: Partial<typeof props>) => {
    Object.assign(props, change);
    hook.rerender({ ...props });
  };
  return { hook, notices, withdrawn, accountSync, props, rerender, busy };
}

const run = async (fn: () => unknown) => {
  await act(async () => {
    await fn();
  });
};

describe("profile", () => {
  const signedIn = fixture("account.html").replace(
    'name="user_passport" id="pf_user_passport" value="E1234567"',
    'name="user_passport" id="pf_user_passport" value=""',
  );

  it("refuses to save before the account page was read, and sends nothing", async () => {
    host.actions.accountform = () => ({ status: "success" });
    const { hook, notices } = setup({ accountSyncState: "error" });
    const profile = () => hook.result.current.profile;
    await run(() => profile().updateProfileField("last_name", "Zhang"));
    await run(() => profile().handleSaveAccountProfile());
    await run(() => profile().handleConfirmSaveAccountProfile());
    expect(notices.map((notice) => [notice.tone, notice.text])).toEqual([
      ["info", "请先同步账户资料，读取到全部资料字段后再保存。"],
      ["info", "请先同步账户资料，读取到全部资料字段后再保存。"],
    ]);
    expect(hook.result.current.pendingConfirm).toBeNull();
    expect(actionBodies("accountform")).toEqual([]);
  });

  it("refuses to save a page read that lacked a field it would send", async () => {
    const { hook, notices, rerender } = setup();
    const partial = parseAccountPage(`<form action="x-accountform"><input name="last_name" value="Zhang"></form>`);
    await run(() => hook.result.current.onAccountPageSynced(partial));
    rerender({ accountSync: setupSync("loaded") });
    await run(() => hook.result.current.profile.handleSaveAccountProfile());
    expect(notices.at(-1)?.tone).toBe("info");
    expect(hook.result.current.pendingConfirm).toBeNull();
  });

  it.each<[string, { activeTab?: string; accountPanel?: AccountPanelKey }]>([
    ["another tab", { activeTab: "exchange" }],
    ["another account panel", { accountPanel: "security" }],
  ])("withdraws its check notice when the form leaves the screen for %s, and only that notice", async (_name, change) => {
    const { hook, notices, withdrawn, rerender, accountSync } = setup();
    await run(() => hook.result.current.onAccountPageSynced(parseAccountPage(signedIn)));
    rerender({ accountSync: { ...accountSync, accountSyncState: "loaded" } });
    await run(() => hook.result.current.profile.handleSaveAccountProfile());
    const check = notices.at(-1)!;
    expect(check.text).toBe("请先修正 KYC 前置资料高亮字段。");
    expect(withdrawn).toEqual([]);
    rerender(change);
    expect(withdrawn).toEqual([check]);
    rerender({ activeTab: "account", accountPanel: "profile" });
    expect(withdrawn).toEqual([check]);
  });

  it("checks, confirms, saves every field in order with the read-only login, maps aliases, and re-syncs", async () => {
    const answers: ActionAnswer[] = [
      { status: "error", status_text: "请检查高亮字段。", errors: [{ name: "surname", text: "姓过长" }] },
      { status: "success", status_text: "资料已保存。" },
    ];
    host.actions.accountform = () => answers.shift();
    const { hook, notices, withdrawn, rerender, accountSync } = setup();
    await run(() => hook.result.current.onAccountPageSynced(parseAccountPage(signedIn)));
    rerender({ accountSync: { ...accountSync, accountSyncState: "loaded" } });
    const profile = () => hook.result.current.profile;
    expect(profile().accountFields.find((field) => field.name === "login")?.disabled).toBe(true);

    await run(() => profile().handleSaveAccountProfile());
    expect(profile().profileErrors).toEqual({ user_passport: "请填写证件号。" });
    expect(notices.at(-1)).toEqual({ tone: "error", text: "请先修正 KYC 前置资料高亮字段。" });
    expect(hook.result.current.pendingConfirm).toBeNull();

    await run(() => profile().updateProfileField("user_passport", "E7654321"));
    expect(profile().profileErrors).toEqual({});
    // The check's notice goes with its last highlighted field.
    expect(withdrawn).toEqual([notices.at(-1)]);
    await run(() => profile().handleSaveAccountProfile());
    expect(hook.result.current.pendingConfirm).toBe("profile");
    expect(actionBodies("accountform")).toEqual([]);

    await run(() => profile().handleConfirmSaveAccountProfile());
    expect(profile().profileErrors).toEqual({ last_name: "姓过长" });
    expect(notices.at(-1)).toEqual({ tone: "error", text: "请检查高亮字段。", origin: "accountform" });
    expect(hook.result.current.pendingConfirm).toBe("profile");

    await run(() => profile().handleConfirmSaveAccountProfile());
    expect(orderedBody("accountform", 1)).toEqual([
      ["login", "alice"],
      ["last_name", "Zhang"],
      ["first_name", "Wei"],
      ["second_name", ""],
      ["user_phone", "+8613800000000"],
      ["user_telegram", ""],
      ["user_passport", "E7654321"],
    ]);
    expect(hook.result.current.pendingConfirm).toBeNull();
    expect(accountSync.handleRefreshAccountPage).toHaveBeenCalledTimes(1);
  });

  it("closes the confirmation on a panel switch", async () => {
    const { hook, rerender } = setup();
    await run(() => hook.result.current.setPendingConfirm("profile"));
    rerender({ accountPanel: "security" });
    expect(hook.result.current.pendingConfirm).toBeNull();
  });
});

function setupSync(state: SyncState) {
  return { accountSyncState: state, handleRefreshAccountPage: vi.fn(async () => true), resetAccountSync: vi.fn() };
}

describe("security", () => {
  it.each<[string, () => void]>([
    ["never read", () => {}],
    ["read failed", () => (host.pages["/zh/security/"] = response("", 502))],
    [
      "page without the settings",
      () => (host.pages["/zh/security/"] = response(`<form class="ajax_post_form"><input name="pass"></form>`)),
    ],
  ])("a save when the page was %s sends nothing", async (_name, arrange) => {
    arrange();
    host.actions.securityform = () => ({ status: "success" });
    const { hook, notices } = setup({ panel: "security" });
    const security = () => hook.result.current.security;
    if (_name !== "never read") await run(() => security().handleRefreshSecurityPage());
    await run(() => security().handleSaveSecuritySettings());
    await run(() => security().handleConfirmSaveSecuritySettings());
    expect(notices.filter((notice) => notice.text === "请先同步安全设置，读取到全部设置后再保存。")).toHaveLength(2);
    expect(actionBodies("securityform")).toEqual([]);
  });

  it("reads the page, checks, confirms and saves the switches as 1/0 in order, then reads it again", async () => {
    const answers: ActionAnswer[] = [
      { status: "error", status_text: "请检查高亮字段。", error_fields: { allowed_ips: "列表中必须包含当前 IP 地址" } },
      { status: "success", status_text: "设置已保存。" },
    ];
    host.actions.securityform = () => answers.shift();
    const { hook, notices } = setup({ panel: "security" });
    const security = () => hook.result.current.security;
    await run(() => security().handleRefreshSecurityPage());
    expect(security().securitySyncState).toBe("loaded");
    expect(security().securityForm).toEqual({
      pass: "",
      pass2: "",
      sec_lostpass: false,
      alogs_email: true,
      email_login: false,
      enable_ips: "127.0.0.1\n10.0.0.8",
    });

    await run(() => security().updateSecurityField("pass", "secret9"));
    await run(() => security().updateSecurityField("enable_ips", "127.0.0.1, 10.0.0"));
    await run(() => security().handleSaveSecuritySettings());
    expect(security().securityErrors).toEqual({ pass2: "两次输入的新密码不一致。", enable_ips: "IP 地址格式不正确：10.0.0" });
    expect(notices.at(-1)?.text).toBe("请先修正安全设置高亮字段。");

    await run(() => security().updateSecurityField("pass2", "secret9"));
    await run(() => security().updateSecurityField("enable_ips", "127.0.0.1, 5.6.7.8;9.9.9.9"));
    await run(() => security().updateSecurityField("email_login", true));
    await run(() => security().handleSaveSecuritySettings());
    expect(hook.result.current.pendingConfirm).toBe("security");
    await run(() => security().handleConfirmSaveSecuritySettings());
    expect(security().securityErrors).toEqual({ enable_ips: "列表中必须包含当前 IP 地址" });
    expect(hook.result.current.pendingConfirm).toBe("security");

    await run(() => security().handleConfirmSaveSecuritySettings());
    expect(orderedBody("securityform", 1)).toEqual([
      ["pass", "secret9"],
      ["pass2", "secret9"],
      ["sec_lostpass", "0"],
      ["alogs_email", "1"],
      ["email_login", "1"],
      ["enable_ips", "127.0.0.1, 5.6.7.8;9.9.9.9"],
    ]);
    expect(hook.result.current.pendingConfirm).toBeNull();
    expect(security().securityForm).toMatchObject({ pass: "", pass2: "", email_login: false });
    expect(bridge.requestUrls().filter((url) => url === "/zh/security/")).toHaveLength(2);
  });
});

describe("wallets", () => {
  it("posts an account once however often the button is pressed while the call runs", async () => {
    const answer = deferred<ActionAnswer>();
    host.actions.userwalletsform = () => answer.promise;
    const { hook } = setup({ panel: "wallets" });
    const wallet = () => hook.result.current.wallet;
    await run(() => wallet().handleRefreshWalletsPage());
    expect(wallet().walletForm.currency_id).toBe(wallet().walletPage.options[0]?.value);
    await run(() => wallet().updateWalletField("currency_id", "55"));
    await run(() => wallet().updateWalletField("account", "alice.new@example.com"));
    let first!: Promise<void>;
    act(() => {
      first = wallet().handleSaveWallet();
    });
    await run(() => wallet().handleSaveWallet());
    expect(wallet().isWalletSaving).toBe(true);
    await run(async () => {
      answer.resolve({ status: "success", status_text: "账号已添加。" });
      await first;
    });
    expect(actionBodies("userwalletsform")).toEqual([{ redir: "/zh/userwallets/", currency_id: "55", account: "alice.new@example.com" }]);
    expect(wallet().isWalletSaving).toBe(false);
    expect(wallet().walletForm).toEqual({ currency_id: "55", account: "" });
    expect(bridge.requestUrls().filter((url) => url === "/zh/userwallets/")).toHaveLength(2);
  });

  it("maps the service's field names onto the form", async () => {
    host.actions.userwalletsform = () => ({
      status: "error",
      errors: [
        { name: "currency", text: "请选择支付系统" },
        { name: "purse", text: "账号格式与支付系统不符" },
      ],
    });
    const { hook, notices } = setup({ panel: "wallets" });
    await run(() => hook.result.current.wallet.updateWalletField("currency_id", "72"));
    await run(() => hook.result.current.wallet.updateWalletField("account", "x"));
    await run(() => hook.result.current.wallet.handleSaveWallet());
    expect(hook.result.current.wallet.walletErrors).toEqual({ currency_id: "请选择支付系统", account: "账号格式与支付系统不符" });
    expect(notices.at(-1)).toEqual({ tone: "error", text: "请检查钱包字段。" });
  });

  it("verifies in two steps with the confirm element's id and redirect, ignoring presses while it reads", async () => {
    const info = deferred<ActionAnswer>();
    host.actions.info_userwallets = () => info.promise;
    host.actions.accountverify = () => ({ status: "success", status_text: "验证请求已提交" });
    const { hook, notices } = setup({ panel: "wallets" });
    const wallet = () => hook.result.current.wallet;
    await run(() => wallet().handleRefreshWalletsPage());
    let opening!: Promise<void>;
    act(() => {
      opening = wallet().handleOpenWalletVerify("45");
    });
    expect(wallet().walletVerifyState).toBe("loading");
    await run(() => wallet().handleOpenWalletVerify("46"));
    await run(() => wallet().handleConfirmWalletVerify());
    await run(async () => {
      info.resolve({ status: "success", html: fixture("info_userwallets.html") });
      await opening;
    });
    expect(actionBodies("info_userwallets")).toEqual([{ id: "45", redir: "/zh/userwallets/" }]);
    expect(wallet().walletVerifyState).toBe("ready");
    expect(wallet().walletVerifyDialog?.waitTitle).toBe("正在提交验证请求…");
    await run(() => wallet().handleConfirmWalletVerify());
    expect(actionBodies("accountverify")).toEqual([{ id: "46", redir: "/zh/userwallets/" }]);
    expect(wallet().walletVerifyDialog).toBeNull();
    expect(notices.at(-1)).toEqual({ tone: "success", text: "验证请求已提交" });
  });
});

describe("wallet confirmation outcomes", () => {
  it.each<[string, () => unknown, string, string]>([
    ["a refusal", () => ({ status: "error", status_text: "转账未到账" }), "error", "转账未到账"],
    [
      "a dropped connection, which is no refusal",
      () => Promise.reject("Backend request failed for https://exchange.localhost:8443/x: Connection reset by peer"),
      "unsent",
      "网络连接失败，请检查网络后重试。",
    ],
  ])("%s keeps the dialog open", async (_name, answer, state, message) => {
    host.actions.info_userwallets = () => ({ status: "success", html: fixture("info_userwallets.html") });
    host.actions.accountverify = answer;
    const { hook } = setup({ panel: "wallets" });
    const wallet = () => hook.result.current.wallet;
    await run(() => wallet().handleRefreshWalletsPage());
    await run(() => wallet().handleOpenWalletVerify("46"));
    await run(() => wallet().handleConfirmWalletVerify());
    expect([wallet().walletVerifyState, wallet().walletVerifyMessage]).toEqual([state, message]);
    expect(wallet().walletVerifyDialog).not.toBeNull();
  });
});

describe("identity verification", () => {
  it("syncs on first view, then picks, uploads and reads the page again", async () => {
    const { hook, rerender } = setup({ panel: "profile" });
    expect(bridge.requestUrls()).not.toContain("/zh/userverify/");
    await run(() => rerender({ accountPanel: "kyc" }));
    const kyc = () => hook.result.current.kyc;
    expect(kyc().kycPageState).toBe("loaded");
    expect(kyc().kycForm.id).toBe(kyc().kycPage?.id);

    await run(() => kyc().handleKycNativePick("passport"));
    const dialogCall = bridge.calls.find((call) => call.cmd === "plugin:dialog|open");
    expect(dialogCall?.args).toEqual({
      options: { multiple: false, directory: false, filters: [{ name: "证件图片", extensions: ["gif", "jpg", "jpeg", "jpe", "png"] }] },
    });
    expect(kyc().kycUploads.passport).toEqual({ state: "selected", filePath: "/home/alice/passport.png", message: "已选择图片，等待上传" });

    host.pages["/zh/userverify/"] = response(fixture("userverify.html"));
    await run(() => kyc().handleKycUpload("passport"));
    const upload = bridge.calls.find((call) => call.cmd === "backend_upload_file")?.args.request as Record<string, unknown>;
    expect(upload).toMatchObject({
      filePath: "/home/alice/passport.png",
      fileField: "file",
      fields: { theid: "4", id: kyc().kycForm.id },
      maxFileSizeMb: 10,
    });
    expect(String(upload.url)).toMatch(/^\/premium_site_action-userverify_upload\.html\?meth=post&yid=y1/);
    expect(kyc().kycUploads.passport).toMatchObject({ state: "uploaded", uploadedId: "91", message: "passport.png" });
    expect(bridge.requestUrls().filter((url) => url === "/zh/userverify/")).toHaveLength(2);
  });

  it.each<[string, () => unknown, string]>([
    ["an answer without any file status", () => jsonResponse({ status: "success" }), "上传接口未返回文件状态"],
    ["a refusal", () => jsonResponse({ status: "error", status_text: "文件内容不是有效的图片。" }), "文件内容不是有效的图片。"],
    ["a bad status", () => response("", 500), "上传失败，服务暂时无法接收文件（代码 500），请稍后重试。"],
    ["the service's size refusal", () => response("Request Entity Too Large", 413), "文件太大，服务拒收，请选择不超过 10 MB 的图片。"],
    ["an answer that is not JSON", () => response("<html>"), "KYC 上传接口返回不是有效 JSON"],
    ["the host's size refusal", () => Promise.reject("Upload file exceeds 10 MB"), "文件超过 10 MB 上限，请重新选择。"],
  ])("marks the slot failed on %s", async (_name, answer, message) => {
    host.upload = answer;
    const { hook } = setup({ panel: "kyc" });
    await run(async () => {});
    await run(() => hook.result.current.kyc.handleKycNativePick("selfie"));
    await run(() => hook.result.current.kyc.handleKycUpload("selfie"));
    expect(hook.result.current.kyc.kycUploads.selfie).toMatchObject({ state: "error", message });
    expect(bridge.requestUrls().filter((url) => url === "/zh/userverify/")).toHaveLength(1);
  });

  it("refuses a wrong extension and a missing record id without calling the upload", async () => {
    const { hook } = setup({ panel: "profile" });
    const kyc = () => hook.result.current.kyc;
    host.dialog = () => "/home/alice/scan.pdf";
    await run(() => kyc().handleKycNativePick("passport"));
    expect(kyc().kycUploads.passport).toEqual({ state: "error", message: "仅支持 .gif, .jpg, .jpeg, .jpe, .png 图片" });
    host.dialog = () => "/home/alice/scan.PNG";
    await run(() => kyc().handleKycNativePick("passport"));
    await run(() => kyc().handleKycUpload("passport"));
    expect(kyc().kycErrors.id).toBe("请先同步认证页或填写认证记录 ID。");
    expect(kyc().kycUploads.passport).toMatchObject({ state: "error", message: "请先填写认证记录 ID", filePath: "/home/alice/scan.PNG" });
    host.dialog = () => null;
    await run(() => kyc().handleKycCapture("passport"));
    expect(kyc().kycUploads.passport.message).toBe("已打开图片选择入口，可选择拍摄结果或相册图片");
    expect(bridge.calls.some((call) => call.cmd === "backend_upload_file")).toBe(false);
  });

  it("deletes with the page's id, clears a picked file, and keeps an upload whose id is unknown", async () => {
    host.pages["/zh/userverify/"] = response(fixture("userverify.html"));
    host.actions.delete_userverify_file = () => ({ status: "success", status_text: "文件已删除。" });
    const { hook, notices } = setup({ panel: "kyc" });
    await run(async () => {});
    const kyc = () => hook.result.current.kyc;
    expect(kyc().kycUploads.selfie).toMatchObject({ state: "uploaded", uploadedId: "93" });
    host.pages["/zh/userverify/"] = response(fixture("userverify-empty.html"));
    await run(() => kyc().handleKycDelete("selfie"));
    expect(actionBodies("delete_userverify_file")).toEqual([{ id: "93" }]);
    expect(kyc().kycUploads.selfie).toEqual({ state: "idle", message: "未选择手持照" });

    // A file picked twice replaces the first pick and forgets the old upload's id.
    await run(() => kyc().handleKycNativePick("passport"));
    host.dialog = () => "/home/alice/second.jpg";
    await run(() => kyc().handleKycNativePick("passport"));
    expect(kyc().kycUploads.passport).toEqual({ state: "selected", filePath: "/home/alice/second.jpg", message: "已选择图片，等待上传" });
    await run(() => kyc().handleKycDelete("passport"));
    expect(kyc().kycUploads.passport).toEqual({ state: "idle", message: "未选择护照照片" });
    expect(actionBodies("delete_userverify_file")).toHaveLength(1);

    host.upload = () => jsonResponse({ status: "success", status_text: "文件已上传" });
    await run(() => kyc().handleKycNativePick("passport"));
    await run(() => kyc().handleKycUpload("passport"));
    expect(kyc().kycUploads.passport.state).toBe("uploaded");
    await run(() => kyc().handleKycDelete("passport"));
    expect(kyc().kycUploads.passport).toMatchObject({ state: "uploaded", message: "未找到删除 ID，请先同步认证页后再清除" });
    expect(notices.at(-1)).toEqual({ tone: "error", text: "未找到删除 ID，请先同步认证页。" });
  });

  it("submits with the profile's names and reads the approval from the newest request", async () => {
    host.pages["/zh/userverify/"] = response(fixture("userverify.html"));
    host.actions.userverify_created = () => ({ status: "success", status_text: "认证申请已提交" });
    const { hook } = setup({ panel: "kyc" });
    await run(() => hook.result.current.onAccountPageSynced(parseAccountPage(fixture("account.html"))));
    const kyc = () => hook.result.current.kyc;
    expect(kyc().kycForm).toMatchObject({ uv1: "Zhang", uv2: "Wei" });
    expect(kyc().isKycApproved).toBe(false);
    expect(kyc().kycOverview.title).toBe("认证记录审核中");
    host.pages["/zh/userverify/"] = () => response(fixture("userverify.html").replace("Pending · 审核中", "Approved · 已通过"));
    await run(() => kyc().handleSubmitKyc());
    expect(actionBodies("userverify_created")).toEqual([{ id: kyc().kycForm.id, uv1: "Zhang", uv2: "Wei", uv3: "" }]);
    expect(kyc().isKycApproved).toBe(true);
    expect(kyc().kycOverview).toMatchObject({ title: "认证记录已通过", tone: "success" });
  });
});

describe("KYC submit refusals", () => {
  it.each<[string, () => unknown, Record<string, string>]>([
    [
      "the service's marks",
      () => ({ status: "error", status_text: "请检查高亮字段。", errors: [{ name: "selfie_file", text: "请上传手持护照照片" }] }),
      { selfie: "请上传手持护照照片" },
    ],
    ["a refusal without marks", () => ({ status: "error", status_text: "已有审核中的申请。" }), {}],
  ])("keeps %s beside the submit button and at the marked item", async (_name, answer, errors) => {
    host.pages["/zh/userverify/"] = response(fixture("userverify.html"));
    host.actions.userverify_created = answer;
    const { hook, notices } = setup({ panel: "kyc" });
    await run(() => hook.result.current.onAccountPageSynced(parseAccountPage(fixture("account.html"))));
    await run(() => hook.result.current.kyc.handleSubmitKyc());
    expect(notices.at(-1)).toMatchObject({ tone: "error", origin: "kyc-submit" });
    expect(hook.result.current.kyc.kycErrors).toEqual(errors);
  });
});

describe("sign-out", () => {
  it("empties every panel", async () => {
    host.pages["/zh/userverify/"] = response(fixture("userverify.html"));
    const { hook, accountSync, rerender } = setup({ panel: "kyc" });
    await run(async () => {});
    await run(() => hook.result.current.onAccountPageSynced(parseAccountPage(fixture("account.html"))));
    await run(() => hook.result.current.security.handleRefreshSecurityPage());
    await run(() => hook.result.current.wallet.handleRefreshWalletsPage());
    await run(() => hook.result.current.setWalletFilter("verified"));
    await run(() => hook.result.current.setPendingConfirm("security"));
    // The sign-out leaves the user a guest, so no panel syncs again after the reset.
    rerender({ authState: "guest" });
    await run(() => hook.result.current.resetAccountFeatureState());
    const f = hook.result.current;
    expect([f.pendingConfirm, f.walletFilter]).toEqual([null, "all"]);
    expect(f.profile.profileForm.last_name).toBe("");
    expect(f.profile.accountFields).toEqual([]);
    expect(accountSync.resetAccountSync).toHaveBeenCalledWith("退出后已清空本地账户资料，请重新登录后同步。");
    expect(f.security).toMatchObject({
      securitySyncState: "idle",
      securitySyncMessage: "退出后需要重新登录才能同步安全设置。",
      securityFields: [],
    });
    expect(f.security.securityForm.alogs_email).toBe(false);
    expect(f.wallet.walletPage).toEqual({ redir: "", options: [], wallets: [], emptyText: "退出后已清空钱包列表" });
    expect(f.wallet.walletSyncMessage).toBe("退出后需要重新登录才能同步钱包列表。");
    expect(f.kyc).toMatchObject({ kycPage: null, kycPageState: "idle", kycPageMessage: "退出后需要重新登录才能同步认证页参数。" });
    expect(f.kyc.kycUploads.selfie).toEqual({ state: "idle", message: "未选择手持照" });
    expect(f.kyc.kycForm).toEqual({ id: "", uv1: "", uv2: "", uv3: "" });
  });
});
