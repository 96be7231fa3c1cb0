// The account features holder: the four panel controllers, the shared confirmation and the
// wallet filter, and their reset after sign-out.
import { useCallback, useEffect, useState } from "react";
import type { AuthState } from "../core/authMarkers";
import type { SyncState } from "../core/messages";
import type { AccountPage } from "./accountPage";
import type { AccountPanelKey, PendingConfirm, RequireAuthenticated, RunAction, ShowNotice, WithdrawNotice } from "./accountTypes";
import { useKycController } from "./useKycController";
import { useProfileController } from "./useProfileController";
import { useSecurityController } from "./useSecurityController";
import { useWalletController } from "./useWalletController";
import type { WalletFilter } from "./walletsPage";

export interface AccountFeaturesDeps {
  accountPanel: AccountPanelKey;
  activeTab: string;
  authState: AuthState;
  requireAuthenticatedForAction: RequireAuthenticated;
  runAction: RunAction;
  setAccountPanel: (panel: AccountPanelKey) => void;
  showNotice: ShowNotice;
  withdrawNotice: WithdrawNotice;
  /** The account-page sync that the profile panel shows and re-runs after a save. */
  accountSync: {
    accountSyncState: SyncState;
    handleRefreshAccountPage: () => Promise<boolean>;
    resetAccountSync: (message: string) => void;
  };
}

export function useAccountFeatures(deps: AccountFeaturesDeps) {
  const [pendingConfirm, setPendingConfirm] = useState<PendingConfirm>(null);
  const [walletFilter, setWalletFilter] = useState<WalletFilter>("all");
  const { showNotice, withdrawNotice, runAction, requireAuthenticatedForAction } = deps;

  const profile = useProfileController({
    setPendingConfirm,
    showNotice,
    withdrawNotice,
    inView: deps.activeTab === "account" && deps.accountPanel === "profile",
    runAction,
    requireAuthenticatedForAction,
    accountSyncState: deps.accountSync.accountSyncState,
    handleRefreshAccountPage: deps.accountSync.handleRefreshAccountPage,
    resetAccountSync: deps.accountSync.resetAccountSync,
  });
  const security = useSecurityController({ setPendingConfirm, showNotice, runAction, requireAuthenticatedForAction });
  const kyc = useKycController({
    accountPanel: deps.accountPanel,
    activeTab: deps.activeTab,
    authState: deps.authState,
    profileForm: profile.profileForm,
    setAccountPanel: deps.setAccountPanel,
    showNotice,
    withdrawNotice,
    runAction,
    requireAuthenticatedForAction,
  });
  const wallet = useWalletController({ walletFilter, showNotice, runAction, requireAuthenticatedForAction });

  // A confirmation never survives a panel switch.
  useEffect(() => {
    setPendingConfirm(null);
  }, [deps.accountPanel]);

  const { resetProfileState } = profile;
  const { resetSecurityState } = security;
  const { resetWalletState } = wallet;
  const { resetKycState } = kyc;
  const resetAccountFeatureState = useCallback(() => {
    setPendingConfirm(null);
    setWalletFilter("all");
    resetProfileState();
    resetSecurityState();
    resetWalletState();
    resetKycState();
  }, [resetProfileState, resetSecurityState, resetWalletState, resetKycState]);

  return {
    pendingConfirm,
    setPendingConfirm,
    walletFilter,
    setWalletFilter,
    profile,
    security,
    kyc,
    wallet,
    resetAccountFeatureState,
    /** The listener the account-page sync hands every signed-in page to. */
    onAccountPageSynced: profile.onAccountPageSynced as (page: AccountPage) => void,
  };
}

export type AccountFeatures = ReturnType<typeof useAccountFeatures>;
