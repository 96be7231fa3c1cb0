// The shell's state, created once by the root.
import { useCallback, useRef, useState } from "react";
import type { Notice } from "../core/notice";
import type { AccountPanel, AppTab, SupportPanel } from "./shellTypes";

export function useShellState() {
  const [activeTab, setActiveTab] = useState<AppTab>("exchange");
  const [accountPanel, setAccountPanel] = useState<AccountPanel>("profile");
  const [supportPanel, setSupportPanel] = useState<SupportPanel>("contact");
  const [activeContentId, setActiveContentId] = useState("faq");
  const [notice, setNotice] = useState<Notice | null>(null);
  const [isBusy, setIsBusy] = useState(false);
  const contentRef = useRef<HTMLElement | null>(null);

  const showNotice = useCallback((next: Notice) => setNotice(next), []);
  const clearNotice = useCallback(() => setNotice(null), []);

  return {
    activeTab,
    setActiveTab,
    accountPanel,
    setAccountPanel,
    supportPanel,
    setSupportPanel,
    activeContentId,
    setActiveContentId,
    notice,
    setNotice,
    showNotice,
    clearNotice,
    isBusy,
    setIsBusy,
    contentRef,
  };
}

export type ShellState = ReturnType<typeof useShellState>;
