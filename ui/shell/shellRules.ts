// Decisions of the rules that start work when a screen becomes visible. Pure, so the root's
// effects only gather the watched values and act on the answer.
import type { AuthState } from "../core/authMarkers";
import type { SyncState } from "../core/messages";
import type { AccountPanel, AppTab, SupportPanel } from "./shellTypes";

export interface CaptchaAutoRefreshInput {
  authState: AuthState;
  authMode: string;
  activeTab: AppTab;
  supportPanel: SupportPanel;
  directionId: string;
  hasImage: boolean;
  isLoading: boolean;
  hostAvailable: boolean;
}

const captchaSupportPanels: readonly SupportPanel[] = ["contact", "review", "reserve"];

// The key of the captcha the visible form needs, or null when no automatic refresh is due.
export function captchaAutoRefreshKey(input: CaptchaAutoRefreshInput): string | null {
  const { authState, authMode, activeTab, supportPanel } = input;
  if (authState === "unknown" || authState === "loggingOut") return null;
  const signedIn = authState === "authenticated";
  const wanted =
    (!signedIn && authMode !== "register") ||
    activeTab === "exchange" ||
    (activeTab === "support" && captchaSupportPanels.includes(supportPanel));
  if (!wanted) return null;
  if (!input.hostAvailable || input.isLoading || input.hasImage) return null;
  return signedIn ? `${activeTab}:${supportPanel}:${input.directionId}` : `auth:${authMode}`;
}

export type AccountSyncTarget = "account" | "wallets" | "security";

export interface AccountAutoSyncInput {
  activeTab: AppTab;
  accountPanel: AccountPanel;
  authState: AuthState;
  accountSyncState: SyncState;
  walletSyncState?: SyncState;
  securitySyncState?: SyncState;
}

// The page sync the opened account panel still needs (a panel syncs once, from "idle").
export function accountAutoSyncTarget(input: AccountAutoSyncInput): AccountSyncTarget | null {
  if (input.activeTab !== "account") return null;
  if (input.authState === "guest" || input.authState === "loggingOut") return null;
  switch (input.accountPanel) {
    case "profile":
      return input.accountSyncState === "idle" ? "account" : null;
    case "wallets":
      return input.walletSyncState === "idle" ? "wallets" : null;
    case "security":
      return input.securitySyncState === "idle" ? "security" : null;
    default:
      return null;
  }
}
