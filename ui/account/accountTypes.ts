// What the account controllers get from the shell, in their own terms.
import type { ActionAnswer } from "../core/messages";
import type { Notice } from "../core/notice";

export type AccountPanelKey = "profile" | "security" | "wallets" | "kyc";
export type PendingConfirm = "profile" | "security" | null;

export interface AccountGateAction {
  label: string;
  tab: "account";
  accountPanel: AccountPanelKey;
}

export type RequireAuthenticated = (action: AccountGateAction, options?: { allowUnknown?: boolean }) => boolean;

export type RunAction = <T extends ActionAnswer>(
  operation: () => Promise<T>,
  fallbackText: string,
  origin?: string,
) => Promise<T | undefined>;

export type ShowNotice = (notice: Notice) => void;

/** Removes that notice if it is still the one shown. */
export type WithdrawNotice = (notice: Notice) => void;

export function gateAction(label: string, accountPanel: AccountPanelKey): AccountGateAction {
  return { label, tab: "account", accountPanel };
}
