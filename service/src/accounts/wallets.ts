// The wallets page and its actions: add a payment account, read the verification
// instructions, confirm the verification (verified once the review delay has passed).
import { createHash } from "node:crypto";
import type { ServiceContext } from "../context";
import { json } from "../http/reply";
import type { Router } from "../http/router";
import { ajaxForm, fieldLine, selectLine, submitLine } from "../forms";
import { esc } from "../html";
import { assets, findAsset } from "../exchange/catalog";
import { guestLoginBlock } from "./account-page";
import { walletState } from "./users";
import type { User, Wallet } from "../store";

const redirPath = "/zh/userwallets/";
// The live service words a wallet's state in several ways; each wallet keeps one of them.
export const verifiedWords = ["Verified", "Confirmed", "Active"];
export const unverifiedWords = ["Unverified · 去验证", "Not verified", "Inactive", "Unconfirmed", "未验证"];
const statusWord = (words: string[], id: number) => words[id % words.length]!;
const maxWallets = 20;

/** Whether an account text fits the payment system (addresses for coins, e-mail/phone/ids for the rest). */
function accountFits(currencyId: string, account: string): boolean {
  const asset = findAsset(currencyId);
  if (!asset || /\s/.test(account)) return false;
  if (asset.network || ["BTC", "ETH", "LTC", "TRX", "DOGE", "XRP", "BNB", "USDC"].includes(asset.code))
    return /^[A-Za-z0-9]{20,100}$/.test(account);
  return account.length >= 4 && account.length <= 100;
}

function verifyCode(wallet: Wallet): string {
  return `V-${createHash("sha256").update(`${wallet.id}:${wallet.account}`).digest("hex").slice(0, 6).toUpperCase()}`;
}

function findWallet(user: User, id: string | null): Wallet | undefined {
  return user.wallets.find((w) => String(w.id) === (id ?? "").trim());
}

export function registerWalletRoutes(router: Router, ctx: ServiceContext): void {
  const state = (w: Wallet) => walletState(w, ctx.now(), ctx.config.reviewDelayMs);

  router.page("/zh/userwallets/", (req) => {
    const user = req.user;
    if (!user) return ctx.page(req, { title: "我的钱包", content: guestLoginBlock(ctx, req) });
    const rows = user.wallets.length
      ? user.wallets
          .map((w) => {
            const name = findAsset(w.currencyId)?.name ?? w.currencyId;
            const st = state(w);
            const cell =
              st === "verified"
                ? `<a href="/zh/userwallets/?action=view&amp;id=${w.id}" class="uw_status uw_verified">${statusWord(verifiedWords, w.id)}</a>`
                : st === "pending"
                  ? `<span class="uw_status uw_pending" data-id="${w.id}">Pending review</span>`
                  : `<a href="/zh/userwallets/?action=verify&amp;id=${w.id}" class="uw_status uw_unverified js_userwallet_verify" data-id="${w.id}">${statusWord(unverifiedWords, w.id)}</a>`;
            return `<tr><td class="uw_ps">${esc(name)}</td><td class="uw_account">${esc(w.account)}</td><td>${cell}</td></tr>`;
          })
          .join("\n")
      : `<tr><td colspan="3" class="no_items">No items</td></tr>`;
    const options: [string, string][] = [["0", "-- 请选择 --"], ...assets.map((a): [string, string] => [a.id, a.name])];
    const content = `<div class="userwallets">
<table class="userwallets_table"><thead><tr><th>支付系统</th><th>账号</th><th>状态</th></tr></thead>
<tbody>
${rows}
</tbody></table></div>
<h2>添加账号</h2>
${ajaxForm(
  ctx.actionUrl(req, "userwalletsform"),
  `<input type="hidden" name="redir" id="userwalletsform_redir" value="${redirPath}" />
${selectLine("currency_id", "支付系统", options, "0", "userwalletsform_currency_id")}
${fieldLine("account", "账号", { required: true })}
${submitLine("添加")}`,
  "ajax_post_form userwalletsform",
)}`;
    return ctx.page(req, { title: "我的钱包", content });
  });

  router.action("userwalletsform", (req) => {
    const user = req.user;
    if (!user) return json({ status: "error", status_text: "请先登录。" });
    const currencyId = (req.form.get("currency_id") ?? "").trim();
    const account = (req.form.get("account") ?? "").trim();
    const errors: Record<string, string>[] = [];
    if (!findAsset(currencyId)) errors.push({ name: "currency", text: "请选择支付系统" });
    if (!account) errors.push({ name: "purse", text: "请填写账号" });
    else if (findAsset(currencyId) && !accountFits(currencyId, account)) errors.push({ name: "purse", text: "账号格式与支付系统不符" });
    if (errors.length) return json({ status: "error", status_text: "请检查表单字段。", errors });
    if (user.wallets.some((w) => w.currencyId === currencyId && w.account === account)) {
      return json({ status: "error", status_text: "该账号已添加。" });
    }
    if (user.wallets.length >= maxWallets) return json({ status: "error", status_text: `最多可添加 ${maxWallets} 个账号。` });
    user.wallets.push({ id: ctx.store.nextId("wallet", 41), currencyId, account, verifyRequestedAt: null, createdAt: ctx.now() });
    ctx.store.changed();
    return json({ status: "success", status_text: "账号已添加。", url: `${ctx.config.origin}${redirPath}` });
  });

  router.action("info_userwallets", (req) => {
    const user = req.user;
    if (!user) return json({ status: "error", status_text: "请先登录。" });
    const wallet = findWallet(user, req.form.get("id"));
    if (!wallet) return json({ status: "error", status_text: "未找到该钱包账号。" });
    const st = state(wallet);
    if (st === "verified") return json({ status: "error", status_text: "该账号已通过验证。" });
    const asset = findAsset(wallet.currencyId);
    const redir = req.form.get("redir") || redirPath;
    if (st === "pending") {
      return json({
        status: "success",
        html: `<div class="walletverify"><div class="walletverify_title">验证 ${esc(asset?.name ?? "")} 账号</div><div class="resultgo_walletverify">验证请求审核中，请稍候。</div></div>`,
      });
    }
    return json({
      status: "success",
      html: `<div class="walletverify">
<div class="walletverify_title">验证 ${esc(asset?.name ?? "")} 账号</div>
<p>请从账号 <strong>${esc(wallet.account)}</strong> 向 Zentiro 转账 0.01 ${esc(asset?.code ?? "")}，并在备注中填写验证码 ${verifyCode(wallet)}。</p>
<p>转账后点击下方按钮提交验证，审核通常需要几分钟。</p>
<input type="hidden" name="id" value="${wallet.id}" />
<a href="#" class="verify_action_button" data-id="${wallet.id}" data-redir="${esc(redir)}" data-title="正在提交验证请求…">我已转账，提交验证</a>
</div>`,
    });
  });

  router.action("accountverify", (req) => {
    const user = req.user;
    if (!user) return json({ status: "error", status_text: "请先登录。" });
    const wallet = findWallet(user, req.form.get("id"));
    if (!wallet) return json({ status: "error", status_text: "未找到该钱包账号。" });
    const st = state(wallet);
    if (st !== "unverified")
      return json({ status: "error", status_text: st === "verified" ? "该账号已通过验证。" : "验证请求已提交，请等待审核。" });
    wallet.verifyRequestedAt = ctx.now();
    ctx.store.changed();
    return json({ status: "success", status_text: "验证请求已提交，审核通常需要几分钟。", url: `${ctx.config.origin}${redirPath}` });
  });
}
