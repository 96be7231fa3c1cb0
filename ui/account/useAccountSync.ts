// The account-page sync: the page's proof of being signed in, and the profile source.
import { useCallback, useRef, useState } from "react";
import type { RefObject } from "react";
import { withSiteLangPrefix } from "../core/actionClient";
import { markAuthenticatedSession, markGuestSession } from "../core/authMarkers";
import type { AuthState } from "../core/authMarkers";
import { backendRequest, isHostAvailable } from "../core/bridge";
import { errorMessage } from "../core/messages";
import type { SyncState } from "../core/messages";
import { parseAccountPage } from "./accountPage";
import type { AccountPage } from "./accountPage";

export interface AccountSyncOptions {
  authRevisionRef: RefObject<number>;
  authState: AuthState;
  setAuthState: (state: AuthState) => void;
  setAuthMessage: (message: string) => void;
  /** Receives every page that a sync accepted as signed in. */
  onAccountPageSynced?: (page: AccountPage) => void;
}

export interface AccountSync {
  accountSyncState: SyncState;
  accountSyncMessage: string;
  /** Resolves to true when a signed-in user was found; never rejects. */
  handleRefreshAccountPage: () => Promise<boolean>;
  resetAccountSync: (message: string) => void;
}

const initialAccountSyncMessage = "同步后可更新个人资料。";

export function useAccountSync(options: AccountSyncOptions): AccountSync {
  const optionsRef = useRef(options);
  optionsRef.current = options;
  const [accountSyncState, setAccountSyncState] = useState<SyncState>("idle");
  const [accountSyncMessage, setAccountSyncMessage] = useState(initialAccountSyncMessage);

  const handleRefreshAccountPage = useCallback(async () => {
    const { authRevisionRef } = optionsRef.current;
    const revision = authRevisionRef.current;
    const wasSignedIn = optionsRef.current.authState === "authenticated";
    if (!isHostAvailable()) {
      setAccountSyncState("idle");
      setAccountSyncMessage("当前环境暂不能同步个人资料。");
      return false;
    }
    setAccountSyncState("loading");
    try {
      const response = await backendRequest({ method: "GET", url: withSiteLangPrefix("/account/") });
      if (!response.ok) throw new Error(`账户页面加载失败：HTTP ${response.status}`);
      const page = parseAccountPage(response.body);
      // A sign-in attempt or a sign-out overtook this sync: its answer is stale.
      if (authRevisionRef.current !== revision) return false;
      const { setAuthState, setAuthMessage, onAccountPageSynced } = optionsRef.current;
      if (page.isAuthenticated) {
        onAccountPageSynced?.(page);
        setAccountSyncState("loaded");
        setAccountSyncMessage(page.displayName ? `已同步账户 ${page.displayName}` : "已同步个人资料");
        setAuthState("authenticated");
        setAuthMessage(page.displayName ? `当前账户：${page.displayName}` : "已确认登录状态。");
        markAuthenticatedSession();
        return true;
      }
      markGuestSession();
      setAccountSyncState("idle");
      setAccountSyncMessage("当前未登录，请先登录后再同步账户资料。");
      setAuthState("guest");
      setAuthMessage("当前未登录，请先登录。");
      return false;
    } catch (error) {
      if (authRevisionRef.current === revision) {
        setAccountSyncState("error");
        setAccountSyncMessage(errorMessage(error));
        // Only the service's guest page signs a confirmed session out: a lost network or a
        // failing service says nothing about it, and the panel's 同步 can try again.
        if (!wasSignedIn) {
          optionsRef.current.setAuthState("guest");
          optionsRef.current.setAuthMessage("当前未确认登录，请先登录后再同步账户资料。");
        }
      }
      return false;
    }
  }, []);

  const resetAccountSync = useCallback((message: string) => {
    setAccountSyncState("idle");
    setAccountSyncMessage(message);
  }, []);

  return { accountSyncState, accountSyncMessage, handleRefreshAccountPage, resetAccountSync };
}
