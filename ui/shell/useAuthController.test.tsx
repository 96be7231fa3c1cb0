import { act, renderHook, waitFor } from "@testing-library/react";
import { useRef, useState } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { useAccountSync } from "../account/useAccountSync";
import { authenticatedMarkerKey, guestMarkerKey } from "../core/authMarkers";
import type { BackendResponse } from "../core/bridge";
import { deferred, entryPage, installFakeBridge, jsonResponse, response } from "../testing/fakeBridge";
import type { FakeBridge } from "../testing/fakeBridge";
import type { Notice } from "../core/notice";
import { clearSiteSession } from "../core/siteSession";
import { previewMessage, useAuthController, welcomeMessage } from "../auth/useAuthController";

const signedInPage = `<span class="toplink_userlogin">alice</span><form action="/premium_site_action-accountform.html"></form>`;
const guestPage = "<p>请登录</p>";
const captcha = (n: number) => ({ ncapt1: `/captcha/${n}a.png`, ncapt2: `/captcha/${n}b.png`, nsymb: "+" });
const captchaUrl = (name: string) => `https://exchange.localhost:8443/captcha/${name}.png?rid=03593`;

type Answer = unknown | Promise<unknown>;

interface Service {
  hasCookies: boolean;
  notice?: string;
  actions: Record<string, (body: URLSearchParams) => Answer>;
  accountPage: () => BackendResponse | Promise<BackendResponse>;
  logout: () => BackendResponse | Promise<BackendResponse>;
  entry: () => BackendResponse;
}

// A scripted service behind the fake host: the entry pages, the actions by name, the account
// page and the logout page.
function installService(overrides: Partial<Service> = {}): FakeBridge {
  const service: Service = {
    hasCookies: false,
    actions: { captcha_reload: () => captcha(1) },
    accountPage: () => response(signedInPage),
    logout: () => response("", 302),
    entry: () => response(entryPage("y1")),
    ...overrides,
  };
  return installFakeBridge(async (cmd, args) => {
    if (cmd === "backend_session_state") {
      return service.notice === undefined ? { hasCookies: service.hasCookies } : { hasCookies: service.hasCookies, notice: service.notice };
    }
    if (cmd === "reset_backend_session") {
      service.hasCookies = false;
      return null;
    }
    const request = args.request as { url: string; body?: string };
    const path = request.url.split("?")[0];
    if (request.url === "/zh/?rid=03593" || path === "/zh/") {
      service.hasCookies = true;
      return service.entry();
    }
    if (path === "/premium_site_action-set_site_lang.html") return response("", 302);
    if (path === "/premium_site_action-logout.html") return service.logout();
    if (path === "/zh/account/") return service.accountPage();
    const action = /^\/premium_site_action-(\w+)\.html$/.exec(path)?.[1] ?? "";
    const handler = service.actions[action];
    if (!handler) throw new Error(`unexpected ${request.url}`);
    return jsonResponse(await handler(new URLSearchParams(request.body ?? "")));
  });
}

const collaborators = {
  continuePendingAuthAction: vi.fn(),
  resetRuntimeState: vi.fn(),
};

// Wires the controller and the account-page sync the way the root does.
function useHarness() {
  const authRevisionRef = useRef(0);
  const [isBusy, setIsBusy] = useState(false);
  const [notice, setNotice] = useState<Notice | null>(null);
  const syncRef = useRef<() => Promise<boolean>>(async () => false);
  const auth = useAuthController({
    setIsBusy,
    showNotice: setNotice,
    clearNotice: () => setNotice(null),
    syncAuthenticatedAccount: () => syncRef.current(),
    continuePendingAuthAction: collaborators.continuePendingAuthAction,
    resetRuntimeState: collaborators.resetRuntimeState,
    bumpAuthRevision: () => {
      authRevisionRef.current += 1;
    },
  });
  const account = useAccountSync({
    authRevisionRef,
    authState: auth.authState,
    setAuthState: auth.setAuthState,
    setAuthMessage: auth.setAuthMessage,
  });
  syncRef.current = account.handleRefreshAccountPage;
  return { auth, account, isBusy, notice, authRevisionRef };
}

function render() {
  return renderHook(() => useHarness());
}
type Harness = ReturnType<typeof render>;

async function run(harness: Harness, pick: (auth: Harness["result"]["current"]["auth"]) => Promise<unknown>) {
  await act(async () => {
    await pick(harness.result.current.auth);
  });
}

let bridge: FakeBridge | undefined;
beforeEach(() => {
  clearSiteSession();
  vi.clearAllMocks();
});
afterEach(() => {
  bridge?.uninstall();
  bridge = undefined;
});

const pageRequests = () => bridge?.requestUrls() ?? [];
const actionBody = (action: string) =>
  bridge!.calls
    .map((call) => call.args.request as { url: string; body?: string } | undefined)
    .filter((request) => request?.url.startsWith(`/premium_site_action-${action}.html`))
    .map((request) => new URLSearchParams(request!.body));

describe("start-up check", () => {
  it("without the host the user is a guest with the preview sentence", async () => {
    const harness = render();
    expect(harness.result.current.auth.authState).toBe("guest");
    await run(harness, (auth) => auth.restoreAuthOnStart());
    expect(harness.result.current.auth.authMessage).toBe(previewMessage);
  });

  it("an empty jar writes the guest marker and reads no page", async () => {
    bridge = installService({ hasCookies: false });
    const harness = render();
    expect(harness.result.current.auth.authState).toBe("unknown");
    await run(harness, (auth) => auth.restoreAuthOnStart());
    expect(harness.result.current.auth).toMatchObject({ authState: "guest", authMessage: welcomeMessage, authMessageFailed: false });
    expect(localStorage.getItem(guestMarkerKey)).toBe("1");
    expect(pageRequests()).toEqual([]);
  });

  it("a session the host keeps in memory only is said once, and the start goes on as a guest", async () => {
    const notice = "数据文件夹无法设为仅本人可访问，登录状态不会保存到磁盘：本次以未登录状态开始，关闭程序后需要重新登录。";
    bridge = installService({ hasCookies: false, notice });
    const harness = render();
    await run(harness, (auth) => auth.restoreAuthOnStart());
    expect(harness.result.current.notice).toEqual({ tone: "error", text: notice });
    expect(harness.result.current.auth).toMatchObject({ authState: "guest", authMessage: welcomeMessage });
  });

  it("cookies with the guest marker show the sign-in page at once", async () => {
    localStorage.setItem(guestMarkerKey, "1");
    bridge = installService({ hasCookies: true });
    const harness = render();
    expect(harness.result.current.auth).toMatchObject({ authState: "guest", authMessage: welcomeMessage });
    await run(harness, (auth) => auth.restoreAuthOnStart());
    expect(harness.result.current.auth.authState).toBe("guest");
    expect(pageRequests()).toEqual([]);
  });

  it("cookies without the marker stay unknown until the account page answers", async () => {
    localStorage.setItem(authenticatedMarkerKey, "1");
    const page = deferred<BackendResponse>();
    bridge = installService({ hasCookies: true, accountPage: () => page.promise });
    const harness = render();
    expect(harness.result.current.auth).toMatchObject({ authState: "unknown", authMessage: "正在确认登录状态，请稍候。" });
    let start!: Promise<void>;
    act(() => {
      start = harness.result.current.auth.restoreAuthOnStart();
    });
    await waitFor(() => expect(pageRequests()).toContain("/zh/account/"));
    expect(harness.result.current.auth.authState).toBe("unknown");
    await act(async () => {
      page.resolve(response(signedInPage));
      await start;
    });
    expect(harness.result.current.auth).toMatchObject({ authState: "authenticated", authMessage: "当前账户：alice" });
  });

  it("a failing bootstrap ends as a guest with an error notice", async () => {
    bridge = installService({ hasCookies: true, entry: () => response("", 503) });
    const harness = render();
    await run(harness, (auth) => auth.restoreAuthOnStart());
    expect(harness.result.current.auth).toMatchObject({
      authState: "guest",
      authMessage: "会话初始化失败，请稍后重试。",
      authMessageFailed: true,
    });
    expect(harness.result.current.notice).toEqual({ tone: "error", text: expect.stringContaining("入口页面请求失败：HTTP 503") });
  });
});

describe("sign-in", () => {
  async function signIn(harness: Harness, form = { logmail: "alice", pass: "pw", user_pin: "", number: "7" }) {
    act(() => harness.result.current.auth.setLoginForm(form));
    await run(harness, (auth) => auth.handleLoginSubmit());
  }

  it("checks the form before any request", async () => {
    bridge = installService();
    const harness = render();
    await signIn(harness, { logmail: "", pass: "", user_pin: "", number: "" });
    expect(Object.keys(harness.result.current.auth.authErrors)).toEqual(["login.logmail", "login.pass", "login.number"]);
    expect(harness.result.current.notice).toEqual({ tone: "error", text: "请先修正登录表单高亮字段。" });
    expect(bridge.calls).toEqual([]);
  });

  it("maps the service's field errors and keeps the input", async () => {
    bridge = installService({
      actions: {
        loginform: () => ({ status: "error", status_text: "验证码错误", error_fields: { captcha: "错误", email: "未知" }, ...captcha(2) }),
      },
    });
    const harness = render();
    await signIn(harness);
    const { auth, notice, isBusy } = harness.result.current;
    // The answer brought a new captcha: the old answer and its error go, the rest stays.
    expect(auth.authErrors).toEqual({ "login.logmail": "未知" });
    expect(auth).toMatchObject({ authState: "guest", authMessage: "验证码错误" });
    expect(auth.loginForm).toEqual({ logmail: "alice", pass: "pw", user_pin: "", number: "" });
    expect(auth.captchaImages).toEqual({ left: captchaUrl("2a"), right: captchaUrl("2b"), symbol: "+" });
    expect(notice).toBeNull();
    expect(isBusy).toBe(false);
  });

  it("a refusal without field errors uses the fallbacks and keeps an answer no new captcha replaced", async () => {
    bridge = installService({ actions: { loginform: () => ({ status: "error" }) } });
    const harness = render();
    await signIn(harness);
    expect(harness.result.current.auth).toMatchObject({ authMessage: "登录失败，请检查账号或验证码。", authMessageFailed: true });
    expect(harness.result.current.notice).toBeNull();
    expect(harness.result.current.auth.loginForm.number).toBe("7");
  });

  it("the service's HTML message is shown as its plain text", async () => {
    bridge = installService({
      actions: { loginform: () => ({ status: "error", status_text: "<strong>错误！</strong> 账号或密码不正确。", ...captcha(3) }) },
    });
    const harness = render();
    await signIn(harness);
    expect(harness.result.current.auth.authMessage).toBe("错误！ 账号或密码不正确。");
    expect(harness.result.current.notice).toBeNull();
    expect(harness.result.current.auth.loginForm.number).toBe("");
  });

  it("an accepted sign-in is confirmed by the account page and returns to the pending action", async () => {
    localStorage.setItem(guestMarkerKey, "1");
    bridge = installService({ actions: { loginform: () => ({ status: "success", status_text: "" }) } });
    const harness = render();
    await signIn(harness);
    const { auth, authRevisionRef } = harness.result.current;
    expect(actionBody("loginform")[0].toString()).toBe("logmail=alice&pass=pw&user_pin=&number=7&submit=Sign+in");
    expect(auth).toMatchObject({ authState: "authenticated", authMessage: "当前账户：alice", authMessageFailed: false });
    expect(auth.loginForm).toEqual({ logmail: "alice", pass: "", user_pin: "", number: "" });
    expect(authRevisionRef.current).toBe(1);
    expect(localStorage.getItem(guestMarkerKey)).toBeNull();
    expect(collaborators.continuePendingAuthAction).toHaveBeenCalledTimes(1);
  });

  it("an accepted sign-in that the account page does not confirm stays a guest", async () => {
    bridge = installService({ actions: { loginform: () => ({ status: "success" }) }, accountPage: () => response(guestPage) });
    const harness = render();
    await signIn(harness);
    expect(harness.result.current.auth).toMatchObject({ authState: "guest", authMessage: "当前未登录，请先登录。" });
    expect(collaborators.continuePendingAuthAction).not.toHaveBeenCalled();
  });

  it("a transport failure becomes a short Chinese notice with the host's text behind it", async () => {
    const hostText = "Backend request failed for https://exchange.localhost:8443/x: Operation timed out";
    const consoleError = vi.spyOn(console, "error").mockImplementation(() => {});
    bridge = installService({ actions: { loginform: () => Promise.reject(hostText) } });
    const harness = render();
    await signIn(harness);
    // Said once, in the banner that holds the host's text.
    expect(harness.result.current.auth.authMessageFailed).toBe(false);
    expect(harness.result.current.auth.authMessage).not.toBe("网络连接失败，请检查网络后重试。");
    expect(harness.result.current.notice).toEqual({
      tone: "info",
      text: "网络连接失败，请检查网络后重试。",
      detail: hostText,
      lasting: true,
    });
    expect(consoleError).toHaveBeenCalledWith(`Korvel: ${hostText}`);
    consoleError.mockRestore();
  });
});

describe("registration", () => {
  const form = { login: "bob", email: "bob@mail.cn", pass: "a1", pass2: "a1", number: "5", check_rule: true };

  it("sends nothing when the passwords differ", async () => {
    bridge = installService();
    const harness = render();
    act(() => harness.result.current.auth.setRegisterForm({ ...form, pass2: "a2" }));
    await run(harness, (auth) => auth.handleRegisterSubmit());
    expect(harness.result.current.auth.authErrors).toEqual({ "register.pass2": "两次输入的密码不一致。" });
    expect(bridge.calls).toEqual([]);
  });

  it("on a visit that did not start clean, resets the host session and asks for a new captcha", async () => {
    bridge = installService({ hasCookies: true, actions: { captcha_reload: () => captcha(3), registerform: () => ({}) } });
    const harness = render();
    await run(harness, (auth) => auth.handleRefreshCaptcha());
    act(() => harness.result.current.auth.setRegisterForm(form));
    await run(harness, (auth) => auth.handleRegisterSubmit());
    const { auth } = harness.result.current;
    expect(bridge.calls.filter((call) => call.cmd === "reset_backend_session")).toHaveLength(1);
    expect(actionBody("registerform")).toHaveLength(0);
    expect(actionBody("captcha_reload")).toHaveLength(2);
    expect(auth.authErrors).toEqual({ "register.number": "验证码已失效，请刷新后重新提交。" });
    expect(auth.registerForm.number).toBe("");
    expect(auth.captchaImages.left).toBe(captchaUrl("3a"));
  });

  it("a clean visit sends the form and returns to sign-in mode on success", async () => {
    bridge = installService({ actions: { captcha_reload: () => captcha(1), registerform: () => ({ status: "success" }) } });
    const harness = render();
    await run(harness, (auth) => auth.handleRefreshCaptcha());
    await act(async () => harness.result.current.auth.setAuthMode("register"));
    act(() => harness.result.current.auth.setRegisterForm(form));
    await run(harness, (auth) => auth.handleRegisterSubmit());
    expect(bridge.calls.some((call) => call.cmd === "reset_backend_session")).toBe(false);
    expect(actionBody("registerform")[0].toString()).toBe(
      "login=bob&email=bob%40mail.cn&pass=a1&pass2=a1&number=5&check_rule=1&rid=03593&submit=Sign+up",
    );
    const { auth, notice } = harness.result.current;
    expect(auth).toMatchObject({ authMode: "login", authState: "guest", authMessage: "注册请求已提交，请使用账号登录。" });
    expect(auth.registerForm).toMatchObject({ login: "bob", pass: "", pass2: "", number: "" });
    expect(notice).toBeNull();
  });

  it("switching to registration on an old visit resets it and loads a captcha of the new one", async () => {
    bridge = installService({ hasCookies: true, actions: { captcha_reload: () => captcha(4) } });
    const harness = render();
    await run(harness, (auth) => auth.handleRefreshCaptcha());
    act(() => harness.result.current.auth.setAuthMode("register"));
    await waitFor(() => expect(harness.result.current.auth.isCaptchaLoading).toBe(false));
    await waitFor(() => expect(actionBody("captcha_reload")).toHaveLength(2));
    expect(bridge.calls.filter((call) => call.cmd === "reset_backend_session")).toHaveLength(1);
    expect(harness.result.current.auth.captchaAutoRefreshKeyRef.current).toBe("register-referral:unknown");
    // The session is clean now: staying in the mode loads nothing more.
    await act(async () => {});
    expect(actionBody("captcha_reload")).toHaveLength(2);
  });
});

describe("password recovery", () => {
  it("keeps the service notice when the answer names fields", async () => {
    bridge = installService({
      actions: { lostpass1: () => ({ status: "error", status_text: "无此邮箱", errors: ["email"] }) },
    });
    const harness = render();
    act(() => harness.result.current.auth.setLostPassForm({ email: "a@b.cn", number: "3" }));
    await run(harness, (auth) => auth.handleLostPasswordSubmit());
    expect(harness.result.current.auth.authErrors).toEqual({ "lostpass.email": "请检查此项" });
    expect(harness.result.current.notice).toEqual({ tone: "error", text: "无此邮箱" });
    expect(harness.result.current.auth.lostPassForm.number).toBe("3");
  });
});

describe("captcha", () => {
  it("only the newest of overlapping refreshes applies and ends the loading state", async () => {
    const first = deferred<unknown>();
    const second = deferred<unknown>();
    const answers = [first, second];
    bridge = installService({ actions: { captcha_reload: () => answers.shift()!.promise } });
    const harness = render();
    let one!: Promise<void>;
    let two!: Promise<void>;
    act(() => {
      one = harness.result.current.auth.handleRefreshCaptcha();
    });
    await waitFor(() => expect(actionBody("captcha_reload")).toHaveLength(1));
    act(() => {
      two = harness.result.current.auth.handleRefreshCaptcha();
    });
    await waitFor(() => expect(actionBody("captcha_reload")).toHaveLength(2));
    await act(async () => {
      first.resolve(captcha(1));
      await one;
    });
    expect(harness.result.current.auth.isCaptchaLoading).toBe(true);
    expect(harness.result.current.auth.captchaImages).toEqual({});
    await act(async () => {
      second.resolve(captcha(2));
      await two;
    });
    expect(harness.result.current.auth.captchaImages.left).toBe(captchaUrl("2a"));
    expect(harness.result.current.auth).toMatchObject({ isCaptchaLoading: false, captchaState: "图片加载中" });
  });

  it.each<[string, () => Answer, string]>([
    ["an answer without a captcha", () => ({ status: "success" }), "已请求"],
    ["unusable image addresses", () => ({ ncapt1: "http://[x", nsymb: "-" }), "验证码地址异常"],
    ["a failure with no image shown", () => Promise.reject(new Error("x")), "刷新失败"],
  ])("reports %s", async (_name, answer, state) => {
    bridge = installService({ actions: { captcha_reload: answer } });
    const harness = render();
    await run(harness, (auth) => auth.handleRefreshCaptcha());
    expect(harness.result.current.auth.captchaState).toBe(state);
  });

  it("a failed refresh over a shown captcha keeps it and says so in a notice", async () => {
    const answers: (() => Answer)[] = [() => captcha(1), () => Promise.reject(new Error("验证码服务不可用"))];
    bridge = installService({ actions: { captcha_reload: () => answers.shift()!() } });
    const harness = render();
    await run(harness, (auth) => auth.handleRefreshCaptcha());
    await run(harness, (auth) => auth.handleRefreshCaptcha());
    expect(harness.result.current.auth.captchaImages.left).toBe(captchaUrl("1a"));
    expect(harness.result.current.notice).toEqual({ tone: "info", text: "验证码刷新失败：验证码服务不可用", lasting: true });
    expect(harness.result.current.auth.isCaptchaLoading).toBe(false);
  });

  it("is refreshed only when every present image has loaded", async () => {
    bridge = installService();
    const harness = render();
    await run(harness, (auth) => auth.handleRefreshCaptcha());
    act(() => harness.result.current.auth.handleCaptchaImageLoad("left"));
    expect(harness.result.current.auth.captchaState).toBe("图片加载中");
    act(() => harness.result.current.auth.handleCaptchaImageLoad("right"));
    expect(harness.result.current.auth.captchaState).toBe("已刷新");
    act(() => harness.result.current.auth.handleCaptchaImageError());
    expect(harness.result.current.auth.captchaState).toBe("图片加载失败");
  });
});

describe("sign-out", () => {
  async function signedIn(overrides: Partial<Service> = {}) {
    bridge = installService({ hasCookies: true, ...overrides });
    const harness = render();
    await run(harness, (auth) => auth.restoreAuthOnStart());
    expect(harness.result.current.auth.authState).toBe("authenticated");
    return harness;
  }

  it("any HTTP answer signs out, resets the forms and the features", async () => {
    const harness = await signedIn({ logout: () => response("", 500) });
    act(() => harness.result.current.auth.setLoginForm({ logmail: "alice", pass: "pw", user_pin: "1", number: "2" }));
    await run(harness, (auth) => auth.handleLogoutSubmit());
    const { auth, notice } = harness.result.current;
    expect(pageRequests().some((url) => url.startsWith("/premium_site_action-logout.html?meth=get&yid=y1&ynd=0&lang=zh&return_url="))).toBe(
      true,
    );
    expect(auth).toMatchObject({ authState: "guest", authMessage: "已退出登录，可随时重新登录。" });
    expect(auth.loginForm).toEqual({ logmail: "alice", pass: "", user_pin: "", number: "" });
    expect(notice).toEqual({ tone: "success", text: "已退出登录。" });
    expect(localStorage.getItem(guestMarkerKey)).toBe("1");
    expect(collaborators.resetRuntimeState).toHaveBeenCalledTimes(1);
  });

  it("a failed request keeps the user signed in under their name", async () => {
    const hostText = "Backend request failed for https://exchange.localhost:8443/premium_site_action-logout.html: Connection reset";
    vi.spyOn(console, "error").mockImplementation(() => {});
    const harness = await signedIn({ logout: () => Promise.reject(hostText) });
    await run(harness, (auth) => auth.handleLogoutSubmit());
    expect(harness.result.current.auth).toMatchObject({ authState: "authenticated", authMessage: "当前账户：alice" });
    expect(harness.result.current.notice).toEqual({
      tone: "info",
      text: "网络连接失败，请检查网络后重试。",
      detail: hostText,
      lasting: true,
    });
    expect(collaborators.resetRuntimeState).not.toHaveBeenCalled();
    vi.mocked(console.error).mockRestore();
  });

  it("a sync still waiting when the user signs out cannot sign them back in", async () => {
    const page = deferred<BackendResponse>();
    let pages = 0;
    const harness = await signedIn({ accountPage: () => (++pages === 1 ? response(signedInPage) : page.promise) });
    let late!: Promise<boolean>;
    act(() => {
      late = harness.result.current.account.handleRefreshAccountPage();
    });
    await run(harness, (auth) => auth.handleLogoutSubmit());
    await act(async () => page.resolve(response(signedInPage)));
    await expect(late).resolves.toBe(false);
    expect(harness.result.current.auth.authState).toBe("guest");
    expect(localStorage.getItem(authenticatedMarkerKey)).toBeNull();
  });
});
