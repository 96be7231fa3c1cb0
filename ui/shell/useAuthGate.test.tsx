import { act, renderHook } from "@testing-library/react";
import { useState } from "react";
import { afterEach, describe, expect, it } from "vitest";
import type { AuthState } from "../core/authMarkers";
import { installFakeBridge } from "../testing/fakeBridge";
import type { FakeBridge } from "../testing/fakeBridge";
import type { Notice } from "../core/notice";
import type { AccountPanel, AppTab, GateOptions, SupportPanel } from "./shellTypes";
import { useAuthGate } from "./useAuthGate";

// The gate over a small stand-in for the auth controller and the shell's navigation.
function useHarness(initialState: AuthState) {
  const [authState, setAuthState] = useState<AuthState>(initialState);
  const [authMode, setAuthMode] = useState("register");
  const [authMessage, setAuthMessage] = useState("");
  const [notice, showNotice] = useState<Notice | null>(null);
  const [activeTab, setActiveTab] = useState<AppTab>("exchange");
  const [accountPanel, setAccountPanel] = useState<AccountPanel>("profile");
  const [supportPanel, setSupportPanel] = useState<SupportPanel>("contact");
  const gate = useAuthGate({
    authState,
    setAuthMode,
    setAuthState,
    setAuthMessage,
    showNotice,
    setActiveTab,
    setAccountPanel,
    setSupportPanel,
  });
  return { gate, authState, setAuthState, authMode, authMessage, notice, activeTab, accountPanel, supportPanel };
}

const wallets = { label: "同步钱包列表", tab: "account" as const, accountPanel: "wallets" as const };

let bridge: FakeBridge | undefined;
afterEach(() => bridge?.uninstall());

describe("requireAuthenticatedForAction", () => {
  it.each<[string, boolean, AuthState, GateOptions, boolean]>([
    ["signed in", true, "authenticated", {}, true],
    ["state being checked, sync allowed to run", true, "unknown", { allowUnknown: true }, true],
    ["state being checked", true, "unknown", {}, false],
    ["guest", true, "guest", { allowUnknown: true }, false],
    ["signing out", true, "loggingOut", {}, false],
    // Without the host the action itself fails with the no-host message.
    ["no host, guest", false, "guest", {}, true],
  ])("%s", (_name, host, state, options, passes) => {
    if (host) bridge = installFakeBridge(() => undefined);
    const { result } = renderHook(() => useHarness(state));
    let allowed = false;
    act(() => {
      allowed = result.current.gate.requireAuthenticatedForAction(wallets, options);
    });
    expect(allowed).toBe(passes);
    expect(result.current.gate.pendingAuthAction).toEqual(passes ? null : wallets);
    expect(result.current.authState).toBe(passes ? state : "guest");
  });

  it("sends the user to sign-in and brings them back to the action's place", () => {
    bridge = installFakeBridge(() => undefined);
    const { result } = renderHook(() => useHarness("guest"));
    act(() => {
      result.current.gate.requireAuthenticatedForAction(wallets);
    });
    expect(result.current.authMode).toBe("login");
    expect(result.current.authMessage).toBe("请先登录，登录后继续：同步钱包列表");
    expect(result.current.notice).toEqual({ tone: "info", text: "请先登录，登录后继续：同步钱包列表" });

    act(() => result.current.setAuthState("authenticated"));
    act(() => result.current.gate.continuePendingAuthAction());
    expect(result.current.activeTab).toBe("account");
    expect(result.current.accountPanel).toBe("wallets");
    expect(result.current.supportPanel).toBe("contact");
    expect(result.current.notice).toEqual({ tone: "success", text: "已回到：同步钱包列表" });
    expect(result.current.gate.pendingAuthAction).toBeNull();

    // A second call has nothing to return to.
    act(() => result.current.gate.continuePendingAuthAction());
    expect(result.current.notice).toEqual({ tone: "success", text: "已回到：同步钱包列表" });
    expect(result.current.activeTab).toBe("account");
  });

  it("returns to a support panel, and forgets the action on reset", () => {
    bridge = installFakeBridge(() => undefined);
    const { result } = renderHook(() => useHarness("guest"));
    act(() => {
      result.current.gate.requireAuthenticatedForAction({ label: "提交联盟提现", tab: "support", supportPanel: "payout" });
    });
    act(() => result.current.gate.continuePendingAuthAction());
    expect([result.current.activeTab, result.current.supportPanel]).toEqual(["support", "payout"]);

    act(() => {
      result.current.gate.requireAuthenticatedForAction(wallets);
    });
    act(() => result.current.gate.resetPendingAuthAction());
    act(() => result.current.gate.continuePendingAuthAction());
    expect(result.current.gate.pendingAuthAction).toBeNull();
    expect(result.current.accountPanel).toBe("profile");
  });

  it("asks for sign-in before the live chat without remembering an action", () => {
    bridge = installFakeBridge(() => undefined);
    const { result } = renderHook(() => useHarness("guest"));
    act(() => result.current.gate.requestLoginForCustomerService());
    expect(result.current.authMessage).toBe("请先登录，登录后继续：在线客服");
    expect(result.current.notice).toEqual({ tone: "info", text: "请先登录，登录后继续：在线客服" });
    expect(result.current.gate.pendingAuthAction).toBeNull();
  });
});
