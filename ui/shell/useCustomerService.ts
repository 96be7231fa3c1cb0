// The live-chat controller: the frame is made on the first open, shown once the widget reports
// the chat open, hidden (kept) when it closes, and destroyed when the user is signed out.
import { useCallback, useEffect, useRef, useState } from "react";
import type { AuthState } from "../core/authMarkers";
import type { Notice } from "../core/notice";

export interface CustomerServiceDeps {
  authState: AuthState;
  onLoginRequired: () => void;
  showNotice: (notice: Notice) => void;
}

export const chatLoadingText = "在线客服正在加载，请稍候。";

export function useCustomerService(deps: CustomerServiceDeps) {
  const [visible, setVisible] = useState(false);
  const [isCustomerServiceFrameMounted, setMounted] = useState(false);
  const [ready, setReady] = useState(false);
  const [openRequestKey, setOpenRequestKey] = useState(0);
  const [openPending, setOpenPending] = useState(false);
  const wantsOpenRef = useRef(false);
  const depsRef = useRef(deps);
  depsRef.current = deps;
  const readyRef = useRef(ready);
  readyRef.current = ready;

  const handleOpenCustomerService = useCallback(() => {
    const d = depsRef.current;
    wantsOpenRef.current = true;
    setOpenPending(true);
    if (d.authState !== "authenticated") {
      d.onLoginRequired();
      return;
    }
    setMounted(true);
    if (!readyRef.current) {
      d.showNotice({ tone: "info", text: chatLoadingText });
      return;
    }
    // Sent now: the pending rule below must not send it a second time.
    wantsOpenRef.current = false;
    setOpenRequestKey((key) => key + 1);
  }, []);

  const onReady = useCallback(() => setReady(true), []);
  const onOpen = useCallback(() => {
    wantsOpenRef.current = false;
    setOpenPending(false);
    setVisible(true);
  }, []);
  const onClose = useCallback(() => {
    wantsOpenRef.current = false;
    setOpenPending(false);
    setVisible(false);
  }, []);

  const resetCustomerServiceState = useCallback(() => {
    wantsOpenRef.current = false;
    setOpenPending(false);
    setVisible(false);
    setMounted(false);
    setReady(false);
    setOpenRequestKey(0);
  }, []);

  const { authState } = deps;
  useEffect(() => {
    if (authState === "authenticated") {
      if (wantsOpenRef.current) setMounted(true);
    } else resetCustomerServiceState();
    // A reset clears the wish, which must survive the sign-in detour: keep it while signing in.
  }, [authState, resetCustomerServiceState]);

  useEffect(() => {
    if (authState === "authenticated" && ready && openPending && wantsOpenRef.current) {
      wantsOpenRef.current = false;
      setOpenRequestKey((key) => key + 1);
    }
  }, [authState, ready, openPending]);

  return {
    isCustomerServiceFrameMounted,
    isCustomerServiceVisible: visible,
    handleOpenCustomerService,
    resetCustomerServiceState,
    customerServiceFrameProps: { isVisible: visible, openRequestKey, onClose, onOpen, onReady },
  };
}
