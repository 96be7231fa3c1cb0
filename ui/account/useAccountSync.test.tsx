import { act, renderHook } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { authenticatedMarkerKey, guestMarkerKey } from "../core/authMarkers";
import { deferred, installFakeBridge, response } from "../testing/fakeBridge";
import type { FakeBridge } from "../testing/fakeBridge";
import type { BackendResponse } from "../core/bridge";
import type { AuthState } from "../core/authMarkers";
import { useAccountSync } from "./useAccountSync";

const signedInPage = `<span class="toplink_userlogin">alice:</span>
<form action="/premium_site_action-accountform.html"><input name="login" value="alice"></form>`;
const guestPage = `<form action="/premium_site_action-loginform.html"><input name="logmail"></form>`;

let bridge: FakeBridge | undefined;
afterEach(() => {
  bridge?.uninstall();
  bridge = undefined;
});

function setup(authState: AuthState = "unknown") {
  const authRevisionRef = { current: 0 };
  const setAuthState = vi.fn();
  const setAuthMessage = vi.fn();
  const onAccountPageSynced = vi.fn();
  const hook = renderHook(() => useAccountSync({ authRevisionRef, authState, setAuthState, setAuthMessage, onAccountPageSynced }));
  return { hook, authRevisionRef, setAuthState, setAuthMessage, onAccountPageSynced };
}

async function sync(hook: ReturnType<typeof setup>["hook"]): Promise<boolean> {
  let result = false;
  await act(async () => {
    result = await hook.result.current.handleRefreshAccountPage();
  });
  return result;
}

describe("handleRefreshAccountPage", () => {
  it("signs the user in when the account form is present", async () => {
    bridge = installFakeBridge(() => response(signedInPage));
    const { hook, setAuthState, setAuthMessage, onAccountPageSynced } = setup();
    localStorage.setItem(guestMarkerKey, "1");
    expect(await sync(hook)).toBe(true);
    expect(bridge.calls[0].args.request).toEqual({ method: "GET", url: "/zh/account/" });
    expect(hook.result.current.accountSyncState).toBe("loaded");
    expect(hook.result.current.accountSyncMessage).toBe("已同步账户 alice");
    expect(setAuthState).toHaveBeenLastCalledWith("authenticated");
    expect(setAuthMessage).toHaveBeenLastCalledWith("当前账户：alice");
    expect(onAccountPageSynced).toHaveBeenCalledWith(expect.objectContaining({ displayName: "alice" }));
    expect(localStorage.getItem(authenticatedMarkerKey)).toBe("1");
    expect(localStorage.getItem(guestMarkerKey)).toBeNull();
  });

  it("falls back to generic messages without a display name", async () => {
    bridge = installFakeBridge(() => response(`<form action="x"><input name="first_name"></form>`));
    const { hook, setAuthMessage } = setup();
    expect(await sync(hook)).toBe(true);
    expect(hook.result.current.accountSyncMessage).toBe("已同步个人资料");
    expect(setAuthMessage).toHaveBeenLastCalledWith("已确认登录状态。");
  });

  it("writes the guest marker on the guest page", async () => {
    bridge = installFakeBridge(() => response(guestPage));
    const { hook, setAuthState, setAuthMessage } = setup();
    localStorage.setItem(authenticatedMarkerKey, "1");
    expect(await sync(hook)).toBe(false);
    expect(hook.result.current).toMatchObject({
      accountSyncState: "idle",
      accountSyncMessage: "当前未登录，请先登录后再同步账户资料。",
    });
    expect(setAuthState).toHaveBeenLastCalledWith("guest");
    expect(setAuthMessage).toHaveBeenLastCalledWith("当前未登录，请先登录。");
    expect(localStorage.getItem(guestMarkerKey)).toBe("1");
    expect(localStorage.getItem(authenticatedMarkerKey)).toBeNull();
  });

  const failures: [string, () => unknown, string][] = [
    ["a bad status", () => response("", 500), "账户页面加载失败：HTTP 500"],
    [
      "a host failure",
      () => Promise.reject("Backend request failed for https://exchange.localhost:8443/zh/account/: Operation timed out"),
      "网络连接失败，请检查网络后重试。",
    ],
  ];

  it.each(failures)("reports %s and sends an unconfirmed user to sign-in", async (_name, answer, message) => {
    bridge = installFakeBridge(answer);
    const { hook, setAuthState, setAuthMessage } = setup("unknown");
    expect(await sync(hook)).toBe(false);
    expect(hook.result.current).toMatchObject({ accountSyncState: "error", accountSyncMessage: message });
    expect(setAuthState).toHaveBeenLastCalledWith("guest");
    expect(setAuthMessage).toHaveBeenLastCalledWith("当前未确认登录，请先登录后再同步账户资料。");
  });

  it.each(failures)("reports %s on the panel and keeps a signed-in user signed in", async (_name, answer, message) => {
    bridge = installFakeBridge(answer);
    localStorage.setItem(authenticatedMarkerKey, "1");
    const { hook, setAuthState, setAuthMessage } = setup("authenticated");
    expect(await sync(hook)).toBe(false);
    expect(hook.result.current).toMatchObject({ accountSyncState: "error", accountSyncMessage: message });
    expect(setAuthState).not.toHaveBeenCalled();
    expect(setAuthMessage).not.toHaveBeenCalled();
    expect(localStorage.getItem(authenticatedMarkerKey)).toBe("1");
  });

  it("signs a signed-in user out when the service answers with its guest page", async () => {
    bridge = installFakeBridge(() => response(guestPage));
    const { hook, setAuthState } = setup("authenticated");
    expect(await sync(hook)).toBe(false);
    expect(setAuthState).toHaveBeenLastCalledWith("guest");
  });

  it.each([
    ["signed-in page", () => response(signedInPage)],
    ["failure", () => response("", 500)],
  ])("discards a %s that a sign-in or sign-out overtook", async (_name, make) => {
    const page = deferred<BackendResponse>();
    bridge = installFakeBridge(() => page.promise);
    const { hook, authRevisionRef, setAuthState, setAuthMessage } = setup();
    let pending!: Promise<boolean>;
    act(() => {
      pending = hook.result.current.handleRefreshAccountPage();
    });
    expect(hook.result.current.accountSyncState).toBe("loading");
    authRevisionRef.current += 1;
    await act(async () => page.resolve(make()));
    await expect(pending).resolves.toBe(false);
    expect(setAuthState).not.toHaveBeenCalled();
    expect(setAuthMessage).not.toHaveBeenCalled();
    expect(hook.result.current.accountSyncState).toBe("loading");
    expect(localStorage.getItem(authenticatedMarkerKey)).toBeNull();
  });

  it("does not touch the auth state without the host", async () => {
    const { hook, setAuthState } = setup();
    expect(await sync(hook)).toBe(false);
    expect(hook.result.current).toMatchObject({ accountSyncState: "idle", accountSyncMessage: "当前环境暂不能同步个人资料。" });
    expect(setAuthState).not.toHaveBeenCalled();
  });
});
