// The order status page: status line, instructions, detail rows, actions and hash, and how a
// status is classified.
import { parseHtml, queryAll, queryFirst, queryText, rawAttr, textOf } from "../core/htmlScraper";
import { serviceOrigin } from "../core/siteUrl";

export type OrderTone = "success" | "danger" | "active" | "waiting";
export type DetailKind = "payment" | "order" | "general";

export interface OrderDetail {
  label: string;
  value: string;
  kind: DetailKind;
}

export interface OrderStatus {
  statusText: string;
  summary: string;
  nextAction: string;
  tone: OrderTone;
  hashed?: string;
  refreshSeconds?: number;
  details: OrderDetail[];
  actions: string[];
  isTerminal: boolean;
  rawText: string;
}

export const initialOrderStatus: OrderStatus = {
  statusText: "等待订单信息",
  summary: "还没有可展示的订单状态。",
  nextAction: "输入订单号和邮箱后查询状态。",
  tone: "waiting",
  details: [],
  actions: [],
  isTerminal: false,
  rawText: "",
};

const toneRules: readonly [OrderTone, RegExp][] = [
  ["danger", /cancel|reject|decline|expired|fail|error|denied|refused|blocked|closed|取消|失败|错误|过期|驳回|拒绝|已关闭/i],
  ["success", /completed|complete|success|finished|done|executed|credited|paid\s+out|成功|完成|已到账|已完成/i],
  ["active", /processing|in progress|pending|confirm|accepted|manual|operator|\bpaid\b|received|处理中|处理|审核|确认|已付款|已收到|人工/i],
];

export function classifyStatusTone(text: string): OrderTone {
  return toneRules.find(([, pattern]) => pattern.test(text))?.[0] ?? "waiting";
}

const paymentWords =
  /pay|payment|send|transfer|wallet|address|account|card|bank|recipient|requisite|付款|支付|收款|账号|账户|地址|银行卡|钱包/i;
const orderWords = /order|exchange|id|hash|status|date|time|amount|sum|rate|course|订单|兑换|编号|状态|时间|金额|汇率/i;

export function detailKindOf(label: string): DetailKind {
  if (paymentWords.test(label)) return "payment";
  if (orderWords.test(label)) return "order";
  return "general";
}

const withoutColon = (text: string) => text.replace(/:$/, "");

export function parseStatusDetails(doc: ParentNode): OrderDetail[] {
  const rows = new Map<string, string>();
  const put = (label: string, value: string) => rows.set(label, value);
  for (const row of queryAll(doc, "tr")) {
    const cells = queryAll(row, "th, td").map(textOf);
    if (cells.length >= 2 && cells[0] !== "" && cells[1] !== "") put(withoutColon(cells[0]), cells.slice(1).join(" "));
  }
  for (const line of queryAll(doc, ".form_field_line, .block_xchdata_line, .one_line")) {
    const label = withoutColon(queryText(line, "label, .form_field_label, .block_xchdata_label, .one_line_label"));
    const value = queryText(line, ".form_field_ins, .block_xchdata_value, .one_line_value");
    if (label !== "" && value !== "") put(label, value);
  }
  return [...rows].slice(0, 12).map(([label, value]) => ({ label, value, kind: detailKindOf(label) }));
}

/** A status page's button that asks for the operator, which the client's own support form answers. */
export function isSupportAction(text: string): boolean {
  return /客服|support|contact/i.test(text);
}

function parseStatusActions(doc: ParentNode): string[] {
  const texts: string[] = [];
  for (const element of queryAll(doc, "button, input[type='submit'], a")) {
    const text = element.tagName.toLowerCase() === "input" ? rawAttr(element, "value").replace(/\s+/g, " ").trim() : textOf(element);
    if (text !== "" && !texts.includes(text)) texts.push(text);
  }
  return texts.slice(0, 6);
}

export function parseOrderStatus(page: string): OrderStatus {
  if (page.trim() === "") return initialOrderStatus;
  const doc = parseHtml(page);
  const hashElement = queryFirst(doc, ".check_payment_hash");
  const hashed = rawAttr(hashElement, "data-hash").trim();
  const time = rawAttr(hashElement, "data-time").trim();
  const statusText =
    queryText(doc, ".bid_status, .status_bids, .block_status_title, .exchange_status_title, .resulttrue, .resultfalse") ||
    queryText(doc, "h1, h2, h3") ||
    "订单状态";
  const rawText = textOf(doc.body);
  const instruction = queryText(doc, ".notice_message_text .text, .notice_message .text, .bid_status_info, .block_instruction") || rawText;
  const summary = instruction.slice(0, 260) || statusText;
  const actions = parseStatusActions(doc);
  const tone = classifyStatusTone(`${statusText} ${summary}`);
  const status: OrderStatus = {
    statusText,
    summary,
    nextAction: actions[0] ?? (instruction.slice(0, 180) || "按页面提示完成付款，客户端会自动刷新状态。"),
    tone,
    details: parseStatusDetails(doc),
    actions,
    isTerminal: tone === "success" || tone === "danger",
    rawText,
  };
  if (hashed) status.hashed = hashed;
  if (time !== "" && Number.isFinite(Number(time))) status.refreshSeconds = Number(time);
  return status;
}

/** Whether two readings say the same thing, so a poll that changed nothing keeps the one on screen. */
export function sameOrderStatus(a: OrderStatus, b: OrderStatus): boolean {
  return a === b || JSON.stringify(a) === JSON.stringify(b);
}

export function hashFromUrl(url: unknown): string | undefined {
  if (typeof url !== "string" || url === "") return undefined;
  try {
    const params = new URL(url, serviceOrigin).searchParams;
    return params.get("hashed") || params.get("hash") || undefined;
  } catch {
    return undefined;
  }
}

/** Polling period in milliseconds: max(5, the page's value or 10) seconds. */
export function pollingPeriodMs(status: Pick<OrderStatus, "refreshSeconds">): number {
  return Math.max(5, status.refreshSeconds ?? 10) * 1000;
}

/** The longest wait between two tries while the service cannot be reached. */
const offlineRetryCapMs = 30_000;

/**
 * The wait before the next try after `failures` tries in a row found the service unreachable:
 * the polling period doubled for each, never more than the cap (and never less than the period).
 */
export function offlineRetryMs(periodMs: number, failures: number): number {
  if (failures <= 0) return periodMs;
  return Math.max(periodMs, Math.min(periodMs * 2 ** failures, offlineRetryCapMs));
}

const idLabel = /订单编号|订单号|exchange\s*id|order\s*(id|no|number)|bid\s*id/i;
const emailLabel = /邮箱|e-?mail/i;
const emailValue = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;

/** The order number and e-mail the status page itself shows, when it does. */
export function orderIdentityFromStatus(status: Pick<OrderStatus, "details">): { exchangeId?: string; email?: string } {
  const id = status.details.find((detail) => idLabel.test(detail.label) && /^#?\d+$/.test(detail.value));
  const email = status.details.find((detail) => emailLabel.test(detail.label) && emailValue.test(detail.value));
  return {
    ...(id ? { exchangeId: id.value.replace(/^#/, "") } : {}),
    ...(email ? { email: email.value } : {}),
  };
}
