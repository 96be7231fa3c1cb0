import { describe, expect, it } from "vitest";
import { accountAutoSyncTarget, captchaAutoRefreshKey } from "./shellRules";
import type { AccountAutoSyncInput, CaptchaAutoRefreshInput } from "./shellRules";

const signInPage: CaptchaAutoRefreshInput = {
  authState: "guest",
  authMode: "login",
  activeTab: "exchange",
  supportPanel: "contact",
  directionId: "",
  hasImage: false,
  isLoading: false,
  hostAvailable: true,
};

describe("captchaAutoRefreshKey", () => {
  it.each<[string, Partial<CaptchaAutoRefreshInput>, string | null]>([
    ["sign-in form", {}, "auth:login"],
    ["recovery form", { authMode: "lostpass" }, "auth:lostpass"],
    // Registration prepares its own captcha, but the remembered exchange tab still wants one.
    ["registration while the exchange tab is remembered", { authMode: "register" }, "auth:register"],
    ["registration with the orders tab remembered", { authMode: "register", activeTab: "orders" }, null],
    ["state being checked", { authState: "unknown" }, null],
    ["signing out", { authState: "loggingOut" }, null],
    ["no host", { hostAvailable: false }, null],
    ["refresh running", { isLoading: true }, null],
    ["image already shown", { hasImage: true }, null],
    ["signed in on exchange", { authState: "authenticated", directionId: "12" }, "exchange:contact:12"],
    ["signed in on orders", { authState: "authenticated", activeTab: "orders" }, null],
    ["signed in on the review form", { authState: "authenticated", activeTab: "support", supportPanel: "review" }, "support:review:"],
    ["signed in on the payout form", { authState: "authenticated", activeTab: "support", supportPanel: "payout" }, null],
  ])("%s", (_name, change, expected) => {
    expect(captchaAutoRefreshKey({ ...signInPage, ...change })).toBe(expected);
  });
});

const accountTab: AccountAutoSyncInput = {
  activeTab: "account",
  accountPanel: "profile",
  authState: "authenticated",
  accountSyncState: "idle",
  walletSyncState: "idle",
  securitySyncState: "idle",
};

describe("accountAutoSyncTarget", () => {
  it.each<[string, Partial<AccountAutoSyncInput>, string | null]>([
    ["profile, first open", {}, "account"],
    ["profile, already synced", { accountSyncState: "loaded" }, null],
    ["profile after a failed sync", { accountSyncState: "error" }, null],
    ["wallets, first open", { accountPanel: "wallets" }, "wallets"],
    ["security, first open", { accountPanel: "security" }, "security"],
    ["security, second open", { accountPanel: "security", securitySyncState: "loaded" }, null],
    ["security without its controller", { accountPanel: "security", securitySyncState: undefined }, null],
    ["identity panel has no page sync here", { accountPanel: "kyc" }, null],
    ["state still being checked", { authState: "unknown" }, "account"],
    ["guest", { authState: "guest" }, null],
    ["signing out", { authState: "loggingOut" }, null],
    ["another tab", { activeTab: "exchange" }, null],
  ])("%s", (_name, change, expected) => {
    expect(accountAutoSyncTarget({ ...accountTab, ...change })).toBe(expected);
  });
});
