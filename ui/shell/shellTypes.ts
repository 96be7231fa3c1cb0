// Navigation state of the shell and the record the sign-in gate remembers.

export type AppTab = "exchange" | "orders" | "account" | "support";
export type AccountPanel = "profile" | "security" | "wallets" | "kyc";
export type SupportPanel = "contact" | "review" | "reserve" | "payout" | "content";

export interface PendingAuthAction {
  label: string;
  tab: AppTab;
  accountPanel?: AccountPanel;
  supportPanel?: SupportPanel;
}

export interface GateOptions {
  allowUnknown?: boolean;
}

export interface AppTabInfo {
  key: AppTab;
  label: string;
}

export const appTabs: readonly AppTabInfo[] = [
  { key: "exchange", label: "兑换" },
  { key: "orders", label: "订单" },
  { key: "account", label: "账户" },
  { key: "support", label: "支持" },
];

export function tabTitle(tab: string): string {
  return appTabs.find((item) => item.key === tab)?.label ?? "Korvel";
}
