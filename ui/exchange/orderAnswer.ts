// How an answer of checkstatusform, refresh_status_bids or create_bid is taken. A refusal is
// decided from the answer alone, so an order tracked earlier never turns a refusal into an
// order; the order's own number and e-mail come from its page, else from the request that
// produced the answer.
import { statusTextOr } from "../core/messages";
import { hashFromUrl, orderIdentityFromStatus, parseOrderStatus } from "./orderStatus";
import type { OrderStatus } from "./orderStatus";

const refusalFallbackText = "订单请求被拒绝，请稍后重试。";
const noOrderText = "服务的回答里没有订单信息，订单状态未更新。";

export interface OrderIdentity {
  exchangeId: string;
  email: string;
}

export type OrderAnswerReading =
  | { kind: "refused"; text: string }
  /** Accepted, but with neither a status page nor a hash: nothing to track or remember. */
  | { kind: "empty"; text: string }
  /** A created order whose answer gave no hash: it is remembered, and followed after a lookup. */
  | { kind: "untracked"; status: OrderStatus; identity: OrderIdentity; text: string }
  | {
      kind: "order";
      status: OrderStatus;
      hash: string;
      identity: OrderIdentity;
      notice: { tone: "error" | "success"; text: string };
    };

function record(answer: unknown): Record<string, unknown> {
  return typeof answer === "object" && answer !== null ? (answer as Record<string, unknown>) : {};
}

/** The status page an answer carries under html, else response; "" when it carries none. */
function answerPage(answer: unknown): string {
  const { html, response } = record(answer);
  if (typeof html === "string" && html !== "") return html;
  return typeof response === "string" ? response : "";
}

function answerId(answer: Record<string, unknown>): string {
  for (const key of ["exchange_id", "id"]) {
    const value = answer[key];
    if (typeof value === "string" && value.trim() !== "") return value.trim();
  }
  // "订单 #2001 已创建": the number the answer's own text gives.
  const text = typeof answer.status_text === "string" ? answer.status_text : "";
  return /#\s*(\d+)/.exec(text)?.[1] ?? "";
}

function untrackedOrderText(exchangeId: string): string {
  return exchangeId === ""
    ? "订单已创建，但服务没有返回跟踪信息：请到“订单”页用下单邮箱和订单邮件里的订单号查询后再跟踪。"
    : `订单 #${exchangeId} 已创建，但服务没有返回跟踪信息：查询这笔订单后即可跟踪它的状态。`;
}

/**
 * A lookup's answer without a hash of its own keeps the tracked hash; a create's answer never
 * borrows it (`created`), since the new order is not the tracked one.
 */
export function readOrderAnswer(
  answer: unknown,
  options: { trackedHash: string; fallbackText: string; request: OrderIdentity; created?: boolean },
): OrderAnswerReading {
  const fields = record(answer);
  const status = parseOrderStatus(answerPage(answer));
  const ownHash = status.hashed ?? hashFromUrl(fields.url) ?? "";
  const isError = fields.status === "error";
  if (isError && ownHash === "") return { kind: "refused", text: statusTextOr(answer, refusalFallbackText) };
  if (ownHash === "" && answerPage(answer).trim() === "") return { kind: "empty", text: noOrderText };
  const shown = orderIdentityFromStatus(status);
  const identity = {
    exchangeId: shown.exchangeId ?? (answerId(fields) || options.request.exchangeId.trim()),
    email: shown.email ?? options.request.email.trim(),
  };
  if (options.created && ownHash === "") {
    return { kind: "untracked", status, identity, text: untrackedOrderText(identity.exchangeId) };
  }
  return {
    kind: "order",
    status,
    hash: ownHash || options.trackedHash,
    identity,
    notice: {
      tone: isError ? "error" : "success",
      text: statusTextOr(answer, isError ? refusalFallbackText : options.fallbackText),
    },
  };
}

export type RefreshReading =
  { kind: "failed"; text: string } | { kind: "status"; status: OrderStatus; hash: string; identity: OrderIdentity };

/**
 * A refresh answer: a refusal or an answer without a page is a failed refresh that keeps the
 * current status; the order keeps its own number and e-mail unless its page shows them.
 */
export function readRefreshAnswer(answer: unknown, trackedHash: string, current: OrderIdentity): RefreshReading {
  const fields = record(answer);
  const page = answerPage(answer);
  if (fields.status === "error" || page.trim() === "") {
    return { kind: "failed", text: statusTextOr(answer, refusalFallbackText) };
  }
  const status = parseOrderStatus(page);
  const shown = orderIdentityFromStatus(status);
  return {
    kind: "status",
    status,
    hash: status.hashed ?? hashFromUrl(fields.url) ?? trackedHash,
    identity: { exchangeId: shown.exchangeId ?? current.exchangeId, email: shown.email ?? current.email },
  };
}

/** Whether a create or lookup answer has anything to take: an order, or a refusal to report. */
export function answerCarriesOrder(answer: unknown): boolean {
  return readOrderAnswer(answer, { trackedHash: "", fallbackText: "", request: { exchangeId: "", email: "" } }).kind !== "empty";
}
