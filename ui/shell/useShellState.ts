// The shell's state, created once by the root.
import { useCallback, useEffect, useRef, useState } from "react";
import { noticeLifetimeMs } from "../core/notice";
import type { Notice } from "../core/notice";
import { restartNoticeFrom, withoutRestartMark } from "../core/pageRestart";
import type { AccountPanel, AppTab, SupportPanel } from "./shellTypes";

/** `restartDetails`: what else the restart notice says (work that the reloaded page resumed). */
export function useShellState(restartDetails: () => readonly string[] = () => []) {
  const [activeTab, setActiveTab] = useState<AppTab>("exchange");
  const [accountPanel, setAccountPanel] = useState<AccountPanel>("profile");
  const [supportPanel, setSupportPanel] = useState<SupportPanel>("contact");
  const [activeContentId, setActiveContentId] = useState("faq");
  // A page the host reloaded after its process ended starts with one notice saying so.
  const [notice, setNotice] = useState<Notice | null>(() => restartNoticeFrom(window.location.search, restartDetails()));
  const [isBusy, setIsBusy] = useState(false);
  const contentRef = useRef<HTMLElement | null>(null);

  const showNotice = useCallback((next: Notice) => setNotice(next), []);
  const clearNotice = useCallback(() => setNotice(null), []);

  useEffect(() => {
    const address = withoutRestartMark(window.location.href);
    if (address) window.history.replaceState(window.history.state, "", address);
  }, []);

  // Success and info notices fade away; an error stays until dismissed or replaced.
  useEffect(() => {
    const lifetime = notice ? noticeLifetimeMs(notice) : null;
    if (lifetime === null) return;
    const timer = setTimeout(() => setNotice((current) => (current === notice ? null : current)), lifetime);
    return () => clearTimeout(timer);
  }, [notice]);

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
