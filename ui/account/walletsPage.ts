// The service's wallets page (rows, payment-system options, redirect value) and the
// verification instructions of one wallet, plus the derived counters and groups.
import { parseHtml, queryAll, queryFirst, queryText, textOf } from "../core/htmlScraper";
import { collapseSpaces } from "../core/messages";

export interface WalletEntry {
  id?: string;
  paymentSystem: string;
  account: string;
  actionText?: string;
  verified: boolean;
}

interface WalletOption {
  value: string;
  label: string;
}

export interface WalletPage {
  redir: string;
  options: WalletOption[];
  wallets: WalletEntry[];
  emptyText: string;
}

export type WalletFilter = "all" | "verified" | "pending";

export interface WalletStats {
  total: number;
  verified: number;
  pending: number;
}

export interface WalletGroup extends WalletStats {
  paymentSystem: string;
  wallets: WalletEntry[];
}

export interface WalletVerifyDialog {
  title: string;
  message: string;
  actionId: string;
  redir: string;
  waitTitle?: string;
  actionText: string;
  resultText?: string;
}

export const initialWalletPage: Readonly<WalletPage> = Object.freeze({
  redir: "",
  options: [],
  wallets: [],
  emptyText: "尚未同步钱包列表",
});

// Whole words only, and no negated form: "Inactive", "Unconfirmed", "Not verified" and
// "未验证" all contain a positive word but say the opposite.
const positiveWord = /(?<![a-z])(verified|confirmed|active)(?![a-z])/gi;
const negatedBefore = /(?:\bnot\s+|\b(?:un|in|non)-?|未)$/i;
const negatedChinese = /未(验证|确认|认证|激活)/;

export function isVerifiedStatus(text: string): boolean {
  const value = collapseSpaces(text);
  if (negatedChinese.test(value)) return false;
  let verified = false;
  for (const match of value.matchAll(positiveWord)) {
    if (negatedBefore.test(value.slice(0, match.index))) return false;
    verified = true;
  }
  return verified || /已(验证|确认|认证)/.test(value);
}

function idFromHref(href: string): string | undefined {
  const match = /[?&]id=([^&]*)/.exec(href);
  return match && match[1] !== "" ? match[1] : undefined;
}

export function parseWalletsPage(html: string): WalletPage {
  const doc = parseHtml(html);
  const wallets: WalletEntry[] = [];
  for (const row of queryAll(doc, ".userwallets tbody tr")) {
    const rowText = textOf(row);
    const cells = queryAll(row, "td");
    if (/no items?/i.test(rowText) || cells.length < 2) continue;
    const actionText = textOf(cells[2]);
    const id =
      queryFirst(row, "[data-id]")?.getAttribute("data-id") || idFromHref(queryFirst(row, "a[href*='id=']")?.getAttribute("href") ?? "");
    wallets.push({
      id: id || undefined,
      paymentSystem: textOf(cells[0]),
      account: textOf(cells[1]),
      actionText: actionText || undefined,
      verified: isVerifiedStatus(actionText),
    });
  }
  const options = queryAll(doc, ".userwalletsform_currency_id option")
    .map((option) => ({ value: option.getAttribute("value") ?? "", label: textOf(option) }))
    .filter((option) => option.value !== "" && option.value !== "0" && option.label !== "");
  const redir = queryFirst(doc, "#userwalletsform_redir")?.getAttribute("value") ?? "";
  const emptyText = wallets.length ? "" : queryText(doc, ".userwallets .no_items") || "No items";
  return { redir, options, wallets, emptyText };
}

function filterWallets(wallets: readonly WalletEntry[], filter: string): WalletEntry[] {
  if (filter === "verified") return wallets.filter((wallet) => wallet.verified);
  if (filter === "pending") return wallets.filter((wallet) => !wallet.verified);
  return [...wallets];
}

export function walletStats(wallets: readonly WalletEntry[]): WalletStats {
  const verified = wallets.filter((wallet) => wallet.verified).length;
  return { total: wallets.length, verified, pending: wallets.length - verified };
}

export function walletGroups(wallets: readonly WalletEntry[], filter: string): WalletGroup[] {
  const groups = new Map<string, WalletEntry[]>();
  for (const wallet of filterWallets(wallets, filter)) {
    const name = wallet.paymentSystem || "未命名支付系统";
    groups.set(name, [...(groups.get(name) ?? []), wallet]);
  }
  return [...groups].map(([paymentSystem, list]) => ({ paymentSystem, wallets: list, ...walletStats(list) }));
}

export function parseWalletVerifyDialog(html: string, fallbackId: string, fallbackRedir: string): WalletVerifyDialog {
  const doc = parseHtml(html);
  const confirm =
    queryFirst(doc, ".verify_action_button") ?? queryFirst(doc, "[data-id][data-title]") ?? queryFirst(doc, "button[data-id], a[data-id]");
  const title = queryText(doc, ".walletverify_title, .userwallets_one_title, h1, h2, h3, strong") || "验证钱包";
  const body = (doc.body ?? doc.documentElement).cloneNode(true) as Element;
  for (const element of queryAll(body, 'script, style, input[type="hidden" i]')) element.remove();
  for (const element of queryAll(body, "button, a.verify_action_button")) element.remove();
  const message = textOf(body) || "请确认该钱包账号的验证操作。";
  const attr = (name: string) => confirm?.getAttribute(name) || undefined;
  return {
    title,
    message,
    actionId: attr("data-id") ?? fallbackId,
    redir: attr("data-redir") ?? fallbackRedir,
    waitTitle: attr("data-title"),
    actionText: textOf(confirm) || "确认验证",
    resultText: queryText(doc, ".resultgo_walletverify, .resulttrue, .resultfalse") || undefined,
  };
}
