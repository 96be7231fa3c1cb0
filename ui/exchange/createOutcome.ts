// What a create_bid attempt came to when it did not end in an order or a refusal. The service
// has no idempotency key, so a create that got no answer may still have made an order: the form
// stays locked until the user has looked the order up or says that a new order is wanted.
import { HttpStatusError } from "../core/actionClient";
import { errorMessage } from "../core/messages";
import type { Notice } from "../core/notice";

export const createBidOrigin = "create-bid";

export type UnknownReason =
  /** No answer came back: time-out, dropped connection, a gateway's server error. */
  | "unanswered"
  /** An answer came back accepted, but without an order to track. */
  | "no-order";

/** An order of this form (direction) may exist; the create button stays locked for it. */
export interface CreateLock {
  directionId: string;
  email: string;
  reason: UnknownReason;
}

export type CreateFailure = { kind: "unknown"; reason: UnknownReason } | { kind: "failed"; notice: Notice };

/**
 * A failed create call. Only a request that never left, or one the service turned away with a
 * client error, proves that no order was made; every other failure leaves the outcome open.
 */
export function createFailure(error: unknown, sent: boolean): CreateFailure {
  if (!sent || (error instanceof HttpStatusError && error.status < 500)) {
    return { kind: "failed", notice: { tone: "info", text: errorMessage(error), lasting: true, origin: createBidOrigin } };
  }
  return { kind: "unknown", reason: "unanswered" };
}

const unknownTexts: Record<UnknownReason, string> = {
  unanswered: "订单结果未知：服务没有回应，这笔订单可能已经创建。请先查询确认，不要重复下单。",
  "no-order": "服务回答已受理，但没有返回订单信息：这笔订单可能已经创建。请先查询确认，不要重复下单。",
};

export function unknownOutcomeNotice(reason: UnknownReason): Notice {
  return { tone: "error", text: unknownTexts[reason], lasting: true, origin: createBidOrigin };
}

/** How the user finds out whether the order exists, shown with the locked button. */
export function unknownOutcomeSteps(lock: CreateLock): string[] {
  const email = lock.email.trim();
  return [
    email === ""
      ? "在“订单”页用订单号和下单邮箱查询这笔订单（订单号见服务发到下单邮箱的订单邮件）。"
      : `在“订单”页用订单号和邮箱 ${email} 查询这笔订单（订单号见服务发到该邮箱的订单邮件）。`,
    "也可登录服务网站，在账户的订单记录里查看。",
    "确认没有这笔订单后，再点“确认新建订单”解锁。",
  ];
}

/** Whether the lock holds for the form of this direction. */
export function isCreateLocked(lock: CreateLock | null, directionId: string): boolean {
  return lock !== null && lock.directionId === directionId;
}
