import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { guestMarkerKey } from "../core/authMarkers";
import { deferred, entryPage, installFakeBridge, jsonResponse, response } from "../testing/fakeBridge";
import type { FakeBridge } from "../testing/fakeBridge";
import { clearSiteSession } from "../core/siteSession";
import { recentOrdersKey } from "../exchange/recentOrders";
import { AppRoot } from "./AppRoot";

const signedInPage =
  '<a class="toplink_userlogin">alice:</a><form action="/premium_site_action-accountform.html"><input name="login" value="alice"></form>';
const guestPage = "<html><body><form action='/premium_site_action-loginform.html'></form></body></html>";
const captchaAnswer = { ncapt1: "/captcha/3.png", ncapt2: "/captcha/4.png", nsymb: "+" };

interface Script {
  hasCookies: boolean;
  accountPage: () => Promise<string> | string;
  logout?: () => Promise<unknown>;
  login?: () => unknown;
}

let bridge: FakeBridge;

function host(script: Script) {
  bridge = installFakeBridge(async (cmd, args) => {
    if (cmd === "backend_session_state") return { hasCookies: script.hasCookies };
    if (cmd === "fetch_remote_asset")
      return { ok: true, status: 200, finalUrl: args.url, contentType: "image/png", dataUrl: "data:image/png;base64,AA==" };
    if (cmd === "reset_backend_session") return null;
    const url = (args.request as { url: string }).url;
    if (url.startsWith("/premium_site_action-set_site_lang")) return response("", 302);
    if (url.startsWith("/zh/account/")) return response(await script.accountPage());
    if (url.startsWith("/zh/")) return response(entryPage("v1"));
    if (url.startsWith("/premium_site_action-captcha_reload")) return jsonResponse(captchaAnswer);
    if (url.startsWith("/premium_site_action-loginform")) return jsonResponse(script.login?.() ?? { status: "success", status_text: "" });
    if (url.startsWith("/premium_site_action-logout")) {
      await script.logout?.();
      return response("", 200);
    }
    throw new Error(`unexpected request ${url}`);
  });
}

const submitButton = () => document.querySelector("button.primary-action") as HTMLButtonElement;
const count = (prefix: string) => bridge.requestUrls().filter((url) => url.startsWith(prefix)).length;

beforeEach(() => {
  clearSiteSession();
});
afterEach(() => {
  bridge.uninstall();
});

async function signedInApp() {
  host({ hasCookies: true, accountPage: () => signedInPage });
  render(<AppRoot />);
  await screen.findByRole("navigation", { name: "主导航" });
}

describe("AppRoot start-up", () => {
  it("starts as a guest on an empty jar and loads the captcha once, without reading the account page", async () => {
    host({ hasCookies: false, accountPage: () => signedInPage });
    render(<AppRoot />);
    await screen.findByAltText("验证码左侧数字");
    expect(localStorage.getItem(guestMarkerKey)).toBe("1");
    expect(screen.getByText("欢迎使用Korvel，请登录或注册。")).toBeTruthy();
    expect(count("/zh/account/")).toBe(0);
    expect(count("/premium_site_action-captcha_reload")).toBe(1);
  });

  it("greys the sign-in page while the account page is read, then opens the application", async () => {
    const page = deferred<string>();
    host({ hasCookies: true, accountPage: () => page.promise });
    const { container } = render(<AppRoot />);
    await waitFor(() => expect(count("/zh/account/")).toBe(1));
    expect(screen.getByText("正在确认登录状态，请稍候。")).toBeTruthy();
    expect(container.querySelector(".auth-shell.is-checking")).not.toBeNull();
    expect((container.querySelector("fieldset.auth-form-fields") as HTMLFieldSetElement).disabled).toBe(true);
    // No captcha while the state is being checked.
    expect(count("/premium_site_action-captcha_reload")).toBe(0);

    await act(async () => page.resolve(signedInPage));
    const topbar = await screen.findByRole("region", { name: "账户状态" });
    expect(within(topbar).getByRole("heading").textContent).toBe("兑换");
    expect(container.querySelector(".account-pill")?.textContent).toBe("当前账户：alice");
  });

  it.each([
    ["signed in", true, "页面进程意外结束，已自动重新载入页面；登录状态已保留。"],
    ["signed out", false, "页面进程意外结束，已自动重新载入页面；当前未登录，请登录后继续。"],
  ])(
    "after a restart of the page's process, %s: says so once by the session, and takes the mark out of the address",
    async (_name, hasCookies, text) => {
      window.history.replaceState(null, "", "/index.html?restarted=1");
      try {
        host({ hasCookies, accountPage: () => signedInPage });
        const { container } = render(<AppRoot />);
        expect(await screen.findAllByText(text)).toHaveLength(1);
        if (hasCookies) expect(container.querySelector(".account-pill")?.textContent).toBe("当前账户：alice");
        expect(screen.queryByText(/登录状态已保留/) !== null).toBe(hasCookies);
        expect(window.location.search).toBe("");
      } finally {
        window.history.replaceState(null, "", "/");
      }
    },
  );

  it("goes back to the sign-in page when the account page shows a guest", async () => {
    host({ hasCookies: true, accountPage: () => guestPage });
    render(<AppRoot />);
    await screen.findByText("当前未登录，请先登录。");
    expect(localStorage.getItem(guestMarkerKey)).toBe("1");
    expect(screen.queryByRole("navigation", { name: "主导航" })).toBeNull();
  });
});

describe("AppRoot sign-in page", () => {
  it("empties the field errors when the mode changes", async () => {
    host({ hasCookies: false, accountPage: () => signedInPage });
    const { container } = render(<AppRoot />);
    await screen.findByAltText("验证码左侧数字");
    fireEvent.click(submitButton());
    await screen.findByText("请填写账号或邮箱。");
    expect(count("/premium_site_action-loginform")).toBe(0);

    const modes = container.querySelector(".auth-segmented") as HTMLElement;
    fireEvent.click(within(modes).getByRole("button", { name: "注册" }));
    fireEvent.click(within(modes).getByRole("button", { name: "登录" }));
    expect(container.querySelector(".field-error")).toBeNull();
    expect(container.querySelector(".input-error")).toBeNull();
  });

  it("shows notices on the sign-in page; a new mode clears the notice and the status line", async () => {
    host({
      hasCookies: false,
      accountPage: () => signedInPage,
      login: () => ({ status: "error", status_text: "<strong>错误！</strong> 账号或密码不正确。" }),
    });
    const { container } = render(<AppRoot />);
    await screen.findByAltText("验证码左侧数字");
    fireEvent.click(submitButton());
    expect((await screen.findByRole("alert")).textContent).toBe("请先修正登录表单高亮字段。");

    fireEvent.change(screen.getByRole("textbox", { name: "账号或邮箱" }), { target: { value: "alice" } });
    fireEvent.change(container.querySelector('input[type="password"]')!, { target: { value: "pw" } });
    fireEvent.change(screen.getByRole("textbox", { name: "验证码答案" }), { target: { value: "7" } });
    fireEvent.click(submitButton());
    // Said once, by the status line, and announced there.
    await waitFor(() => expect(screen.getByRole("alert").textContent).toBe("错误！ 账号或密码不正确。"));
    expect(screen.getByRole("alert").className).toBe("auth-status failed");
    expect(container.querySelector(".notice")).toBeNull();
    expect(container.querySelector(".auth-status strong")).toBeNull();

    fireEvent.click(within(container.querySelector(".auth-segmented") as HTMLElement).getByRole("button", { name: "找回" }));
    expect(container.querySelector(".notice")).toBeNull();
    expect(container.querySelector(".auth-status")?.textContent).toBe("欢迎使用Korvel，请登录或注册。");
  });
});

describe("AppRoot application", () => {
  it("titles the active tab, marks its button and scrolls the content back to the top on a switch", async () => {
    await signedInApp();
    const scrollTo = vi.fn();
    const content = document.querySelector(".app-content") as HTMLElement;
    content.scrollTo = scrollTo as unknown as HTMLElement["scrollTo"];

    fireEvent.click(screen.getByRole("button", { name: "订单" }));
    expect(screen.getByRole("heading", { level: 1 }).textContent).toBe("订单");
    expect(screen.getByRole("button", { name: "订单" }).className).toBe("active");
    expect(screen.getByRole("button", { name: "兑换" }).className).toBe("");
    expect(scrollTo).toHaveBeenCalledWith({ top: 0, left: 0 });
  });

  it("does not sync the profile again on the account tab once the start-up sync loaded it", async () => {
    let answers = 0;
    host({
      hasCookies: true,
      accountPage: () => {
        answers += 1;
        return signedInPage;
      },
    });
    render(<AppRoot />);
    await screen.findByRole("navigation", { name: "主导航" });
    // The start-up sync already loaded the profile, so opening the tab does not sync again.
    fireEvent.click(screen.getByRole("button", { name: "账户" }));
    fireEvent.click(screen.getByRole("button", { name: "兑换" }));
    fireEvent.click(screen.getByRole("button", { name: "账户" }));
    await screen.findByText("已登录");
    expect(answers).toBe(1);
  });

  it("signs out through the session card: busy while the request runs, then the sign-in page", async () => {
    const logout = deferred<unknown>();
    host({ hasCookies: true, accountPage: () => signedInPage, logout: () => logout.promise });
    render(<AppRoot />);
    await screen.findByRole("navigation", { name: "主导航" });
    fireEvent.click(screen.getByRole("button", { name: "账户" }));
    const card = document.querySelector(".account-session") as HTMLElement;
    expect(card.className).toBe("account-session success");
    fireEvent.click(within(card).getByRole("button", { name: "退出" }));

    // "loggingOut" is not "authenticated": the sign-in page shows its spinner status.
    await screen.findByText("当前账户：alice");
    expect(document.querySelector(".auth-status.neutral")).not.toBeNull();
    expect(submitButton().disabled).toBe(true);

    await act(async () => logout.resolve(null));
    await screen.findByText("已退出登录，可随时重新登录。");
    expect(submitButton().disabled).toBe(false);
    expect(localStorage.getItem(guestMarkerKey)).toBe("1");
  });

  it.each([
    ["forgets the recent orders when the user takes the offer", true],
    ["keeps the recent orders otherwise", false],
  ])("sign-out %s", async (_name, take) => {
    const order = {
      key: "1001",
      exchangeId: "1001",
      email: "alice@mail.cn",
      hash: "h",
      statusText: "新订单",
      summary: "100 USDT",
      updatedAt: "2026-01-01T00:00:00Z",
      source: "created",
    };
    localStorage.setItem(recentOrdersKey, JSON.stringify([order]));
    await signedInApp();
    fireEvent.click(screen.getByRole("button", { name: "账户" }));
    if (take) fireEvent.click(screen.getByRole("checkbox", { name: /退出时清除本机的 1 条最近订单/ }));
    fireEvent.click(screen.getByRole("button", { name: "退出" }));
    await screen.findByText("已退出登录，可随时重新登录。");
    expect(JSON.parse(localStorage.getItem(recentOrdersKey) ?? "[]")).toEqual(take ? [] : [order]);
  });

  it("keeps the shell's tab across sign-out and the next sign-in", async () => {
    await signedInApp();
    fireEvent.click(screen.getByRole("button", { name: "支持" }));
    fireEvent.click(screen.getByRole("button", { name: "账户" }));
    fireEvent.click(screen.getByRole("button", { name: "退出" }));
    await screen.findByText("已退出登录，可随时重新登录。");

    fireEvent.change(screen.getByLabelText("账号或邮箱"), { target: { value: "alice" } });
    fireEvent.change(screen.getByLabelText("密码"), { target: { value: "secret" } });
    fireEvent.change(screen.getByLabelText("验证码答案"), { target: { value: "7" } });
    fireEvent.click(submitButton());
    await screen.findByRole("navigation", { name: "主导航" });
    expect(screen.getByRole("heading", { level: 1 }).textContent).toBe("账户");
  });
});
