// What a create_bid attempt came to when it did not end in an order or a refusal. The service
// has no idempotency key, so a create that got no answer may still have made an order: the form
// stays locked until the user has looked up an order that can be this attempt, or says that a
// new order is wanted. The lock lives in local storage, so a reload or a restart of the page
// process keeps it; an attempt still running when the page went away becomes a lock too.
import { HttpStatusError } from "../core/actionClient";
import { errorMessage } from "../core/messages";
import type { Notice } from "../core/notice";
import type { OrderIdentity } from "./orderAnswer";
import { parseServiceTime } from "./serviceTime";

export const createBidOrigin = "create-bid";

export type UnknownReason =
  /** No answer came back: time-out, dropped connection, a gateway's server error. */
  | "unanswered"
  /** An answer came back accepted, but without an order to track. */
  | "no-order"
  /** The page was reloaded (or its process restarted) while the create was under way. */
  | "interrupted";

/** An order of this form (direction) may exist; the create button stays locked for it. */
export interface CreateLock {
  directionId: string;
  email: string;
  reason: UnknownReason;
  /** When the attempt was sent, ISO 8601. */
  sentAt: string;
  /** The highest order number the page knew before the attempt; null when it knew none. */
  highestKnownId: number | null;
}

export const createLockKey = "zentiro.createLock.v1";
/** The attempt under way; read after a reload as an "interrupted" lock. */
export const createAttemptKey = "zentiro.createAttempt.v1";

const reasons: readonly string[] = ["unanswered", "no-order", "interrupted"];

function parseLock(text: string | null): CreateLock | null {
  if (text === null) return null;
  try {
    const value: unknown = JSON.parse(text);
    if (typeof value !== "object" || value === null) return null;
    const record = value as Record<string, unknown>;
    const { directionId, email, reason, sentAt, highestKnownId } = record;
    if (typeof directionId !== "string" || directionId === "" || typeof email !== "string" || typeof sentAt !== "string") return null;
    if (!reasons.includes(reason as string) || Number.isNaN(Date.parse(sentAt))) return null;
    const highest = typeof highestKnownId === "number" && Number.isFinite(highestKnownId) ? highestKnownId : null;
    return { directionId, email, reason: reason as UnknownReason, sentAt, highestKnownId: highest };
  } catch {
    return null;
  }
}

type LockStorage = Pick<Storage, "getItem" | "setItem" | "removeItem">;

function storage(): LockStorage | undefined {
  try {
    return globalThis.localStorage;
  } catch {
    return undefined;
  }
}

function write(key: string, lock: CreateLock | null, store = storage()): void {
  try {
    if (lock === null) store?.removeItem(key);
    else store?.setItem(key, JSON.stringify(lock));
  } catch {
    // A full or missing storage leaves the lock in memory only.
  }
}

/** The stored lock, else an attempt the page lost while it ran, which is locked as interrupted. */
export function loadCreateLock(store: LockStorage | undefined = storage()): CreateLock | null {
  try {
    const lock = parseLock(store?.getItem(createLockKey) ?? null);
    if (lock) return lock;
    const attempt = parseLock(store?.getItem(createAttemptKey) ?? null);
    return attempt && { ...attempt, reason: "interrupted" };
  } catch {
    return null;
  }
}

export function saveCreateLock(lock: CreateLock | null, store: LockStorage | undefined = storage()): void {
  write(createLockKey, lock, store);
  if (lock !== null) write(createAttemptKey, null, store);
}

/** Marks an attempt as under way (the lock it becomes if the page goes away), or ends the mark. */
export function saveCreateAttempt(attempt: CreateLock | null, store: LockStorage | undefined = storage()): void {
  write(createAttemptKey, attempt, store);
}

/** The highest all-digit order number among these. */
export function highestOrderId(ids: readonly string[]): number | null {
  const numbers = ids.filter((id) => /^\d+$/.test(id)).map(Number);
  return numbers.length > 0 ? Math.max(...numbers) : null;
}

export type CreateFailure = { kind: "unknown"; reason: UnknownReason } | { kind: "failed"; notice: Notice };

// curl's texts (after the host's "Backend request failed for <url>: ") for a connection that was
// never made: the service cannot have seen the request.
const notConnected = /^Backend request failed for \S+: (Couldn't connect to server|Couldn't resolve host name|Couldn't resolve proxy name)/;

function neverReachedService(error: unknown): boolean {
  const text = error instanceof Error ? error.message : typeof error === "string" ? error : "";
  return notConnected.test(text);
}

/**
 * A failed create call. Only a request that never left or never reached the service (refused
 * connection, unknown host), or one the service turned away with a client error, proves that no
 * order was made; every other failure leaves the outcome open.
 */
export function createFailure(error: unknown, sent: boolean): CreateFailure {
  if (!sent || neverReachedService(error) || (error instanceof HttpStatusError && error.status < 500)) {
    return { kind: "failed", notice: { tone: "info", text: errorMessage(error), lasting: true, origin: createBidOrigin } };
  }
  return { kind: "unknown", reason: "unanswered" };
}

const unknownTexts: Record<UnknownReason, string> = {
  unanswered: "订单结果未知：服务没有回应，这笔订单可能已经创建。请先查询确认，不要重复下单。",
  "no-order": "服务回答已受理，但没有返回订单信息：这笔订单可能已经创建。请先查询确认，不要重复下单。",
  interrupted: "订单结果未知：提交过程中页面重新载入，这笔订单可能已经创建。请先查询确认，不要重复下单。",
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

const createdLabel = /创建时间|下单时间|创建日期|created|date/i;

/** The minute (ms since the epoch) an order page says the order was created; null when unknown. */
export function orderCreatedMinute(details: readonly { label: string; value: string }[]): number | null {
  const row = details.find((detail) => createdLabel.test(detail.label));
  return row ? parseServiceTime(row.value) : null;
}

export interface FoundOrder extends OrderIdentity {
  /** Creation minute from its page, see orderCreatedMinute. */
  createdMinute: number | null;
}

/**
 * Whether a found order can be the locked attempt, and so answers it: one created after the
 * attempt was sent, or, when the minute does not tell, one numbered above every order the page
 * knew before. Anything else may be an older order, and the user is asked first.
 */
export function foundOrderAnswersLock(lock: CreateLock, found: FoundOrder): boolean {
  const lockEmail = lock.email.trim().toLowerCase();
  const foundEmail = found.email.trim().toLowerCase();
  if (lockEmail !== "" && foundEmail !== "" && lockEmail !== foundEmail) return false;
  if (found.createdMinute !== null) {
    const sentMinute = Math.floor(Date.parse(lock.sentAt) / 60_000) * 60_000;
    if (found.createdMinute < sentMinute) return false;
    if (found.createdMinute > sentMinute) return true;
  }
  const id = /^\d+$/.test(found.exchangeId) ? Number(found.exchangeId) : null;
  return id !== null && lock.highestKnownId !== null && id > lock.highestKnownId;
}
