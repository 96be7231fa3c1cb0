// The sign-in gate: an action that needs an account sends the user to sign-in first and
// brings them back to its place afterwards.
import { useCallback, useRef, useState } from "react";
import { isHostAvailable } from "../core/bridge";
import type { AuthState } from "../core/authMarkers";
import type { Notice } from "../core/notice";
import type { AccountPanel, AppTab, GateOptions, PendingAuthAction, SupportPanel } from "./shellTypes";

export interface AuthGateDeps {
  authState: AuthState;
  setAuthMode: (mode: "login") => void;
  setAuthState: (state: AuthState) => void;
  setAuthMessage: (message: string) => void;
  showNotice: (notice: Notice) => void;
  setActiveTab: (tab: AppTab) => void;
  setAccountPanel: (panel: AccountPanel) => void;
  setSupportPanel: (panel: SupportPanel) => void;
}

export function useAuthGate(deps: AuthGateDeps) {
  const [pendingAuthAction, setPendingAuthAction] = useState<PendingAuthAction | null>(null);
  // Callers keep the functions below across renders; they read the newest values from here.
  const depsRef = useRef(deps);
  depsRef.current = deps;
  const pendingRef = useRef(pendingAuthAction);
  pendingRef.current = pendingAuthAction;

  const sendToSignIn = useCallback((message: string) => {
    const d = depsRef.current;
    d.setAuthMode("login");
    d.setAuthState("guest");
    d.setAuthMessage(message);
    d.showNotice({ tone: "info", text: message });
  }, []);

  const requireAuthenticatedForAction = useCallback(
    (action: PendingAuthAction, options: GateOptions = {}): boolean => {
      const state = depsRef.current.authState;
      if (!isHostAvailable() || state === "authenticated") return true;
      if (options.allowUnknown && state === "unknown") return true;
      pendingRef.current = action;
      setPendingAuthAction(action);
      sendToSignIn(`请先登录，登录后继续：${action.label}`);
      return false;
    },
    [sendToSignIn],
  );

  const requestLoginForCustomerService = useCallback(() => {
    sendToSignIn("请先登录，登录后继续：在线客服");
  }, [sendToSignIn]);

  const continuePendingAuthAction = useCallback(() => {
    const action = pendingRef.current;
    if (!action) return;
    const d = depsRef.current;
    pendingRef.current = null;
    setPendingAuthAction(null);
    d.setActiveTab(action.tab);
    if (action.accountPanel) d.setAccountPanel(action.accountPanel);
    if (action.supportPanel) d.setSupportPanel(action.supportPanel);
    d.showNotice({ tone: "success", text: `已回到：${action.label}` });
  }, []);

  const resetPendingAuthAction = useCallback(() => {
    pendingRef.current = null;
    setPendingAuthAction(null);
  }, []);

  return {
    pendingAuthAction,
    requireAuthenticatedForAction,
    requestLoginForCustomerService,
    continuePendingAuthAction,
    resetPendingAuthAction,
  };
}
