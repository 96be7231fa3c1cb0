import { findDirection, getAsset, giveAsset, rateText } from "../exchange/catalog";
import { esc } from "../html";
import { formatServiceDate, isTerminal, type Order, type OrderStatus } from "./model";

export const statusLabels: Record<OrderStatus, string> = {
  new: "等待付款",
  paid: "已收到付款",
  processing: "处理中",
  success: "订单已完成",
  cancel: "订单已取消",
};

/** Where the customer sends the money, per give asset. */
const depositAccounts: Record<string, Array<[string, string]>> = {
  "55": [
    ["收款账户 (Alipay)", "pay.cny@zentiro.example"],
    ["收款人", "Zentiro Trading Ltd."],
  ],
  "38": [
    ["收款账户 (微信)", "zentiro_pay"],
    ["收款人", "Zentiro Trading Ltd."],
  ],
  "10": [["收款账户 (Volet)", "U 8823 1190 4471"]],
  "13": [["付款地址 (BTC)", "bc1qzentiro7m3v4x8k2d5f6g9h0j1l2n3p4q5r6s"]],
  "16": [["付款地址 (ETH)", "0x5a3E9b1C7d2F4e6A8b0C1d3E5f7A9b2C4d6E8f01"]],
  "72": [["付款地址 (USDT TRC20)", "TZentiro4Pay9x8w7v6u5t4s3r2q1p1n2m3"]],
};

export const orderPagePath = "/zh/orderstatus/";

export function orderPageUrl(origin: string, order: Order): string {
  return `${origin}${orderPagePath}?hashed=${order.hash}`;
}

function instruction(order: Order, give: string, get: string): string {
  switch (order.status) {
    case "new":
      return `请在 30 分钟内向下方收款账户转账 ${order.giveAmount} ${give}，并在转账备注中填写订单号 ${order.id}。款项到账后本页会自动更新。`;
    case "paid":
      return `我们已收到您的 ${order.giveAmount} ${give}，订单正在排队等待人工审核。`;
    case "processing":
      return `操作员正在向您的收款账户发送 ${order.getAmount} ${get}，通常需要 5–30 分钟。`;
    case "success":
      return `${order.getAmount} ${get} 已发送至您的收款账户。感谢使用 Zentiro！`;
    case "cancel":
      return "订单在付款期限内没有收到款项，已被系统取消。如您已经付款，请联系客服并提供订单号。";
  }
}

/**
 * The order status block: status line, instructions, detail rows (a table and line blocks),
 * buttons and links. `refreshSeconds` goes to the hash element while the order is unfinished;
 * a finished order has no hash element (its page address still carries the hash).
 */
export function orderStatusFragment(order: Order, refreshSeconds: number): string {
  const direction = findDirection(order.directionId);
  const give = direction ? giveAsset(direction) : undefined;
  const get = direction ? getAsset(direction) : undefined;
  const giveCode = give?.code ?? "";
  const getCode = get?.code ?? "";
  const rows: Array<[string, string[]]> = [
    ["订单编号", [String(order.id)]],
    ["创建时间", [formatServiceDate(order.createdAt)]],
    ["兑换方向", [give && get ? `${give.name} → ${get.name}` : order.directionId]],
    ["汇率", [direction ? rateText(direction) : ""]],
    ["发送金额", [order.giveAmount, giveCode]],
    ["接收金额", [order.getAmount, getCode]],
  ];
  const table = rows
    .map(([label, cells]) => `<tr><th>${esc(label)}:</th>${cells.map((c) => `<td>${esc(c)}</td>`).join("")}</tr>`)
    .join("\n    ");
  const lines: string[] = [];
  if (order.status === "new") {
    for (const [label, value] of depositAccounts[give?.id ?? ""] ?? []) {
      lines.push(
        `<div class="block_xchdata_line"><span class="block_xchdata_label">${esc(label)}:</span><span class="block_xchdata_value">${esc(value)}</span></div>`,
      );
    }
    lines.push(
      `<div class="block_xchdata_line"><span class="block_xchdata_label">转账备注:</span><span class="block_xchdata_value">${order.id}</span></div>`,
    );
  }
  if (order.values.account2) {
    lines.push(
      `<div class="block_xchdata_line"><span class="block_xchdata_label">您的收款地址:</span><span class="block_xchdata_value">${esc(order.values.account2)}</span></div>`,
    );
  }
  const contact = `<div class="one_line"><div class="one_line_label">联系邮箱:</div><div class="one_line_value">${esc(order.email)}</div></div>`;
  const self = `${orderPagePath}?hashed=${order.hash}`;
  const post = (action: string, label: string, cls: string) =>
    `<form method="post" action="${esc(self)}" class="bid_action_form"><input type="hidden" name="action" value="${action}"><button type="submit" class="${cls}">${label}</button></form>`;
  const buttons: string[] = [];
  switch (order.status) {
    case "new":
      buttons.push(post("paid", "我已付款", "bid_paybutton"), post("cancel", "取消订单", "bid_cancelbutton"));
      break;
    case "paid":
    case "processing":
      buttons.push(`<a href="${esc(self)}" class="bid_refresh_link">刷新页面</a>`);
      break;
    case "success":
      buttons.push(`<a href="/zh/reviews/" class="bid_review_link">留下评价</a>`);
      break;
    case "cancel":
      if (direction) buttons.push(`<a href="/${esc(direction.url)}" class="bid_again_link">重新下单</a>`);
      break;
  }
  buttons.push(`<a href="/zh/feedback/" class="bid_support_link">联系客服</a>`);
  const hash = isTerminal(order.status)
    ? ""
    : `\n  <div class="check_payment_hash" data-hash="${order.hash}" data-time="${refreshSeconds}"></div>`;
  return `<div class="block_status_bids block_status_${order.status}" id="bid_status_${order.id}">${hash}
  <h2 class="block_status_head">订单 #${order.id}</h2>
  <div class="bid_status status_${order.status}">${esc(statusLabels[order.status])}</div>
  <div class="block_instruction">${esc(instruction(order, giveCode, getCode))}</div>
  <table class="block_xchdata_table">
    ${table}
  </table>
  <div class="block_xchdata">
    ${lines.join("\n    ")}
    ${contact}
  </div>
  <div class="block_status_actions">${buttons.join(" ")}</div>
</div>`;
}
