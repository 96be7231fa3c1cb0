// The tracked order, kept in local storage so that a reload or a restart of the page process
// goes on following it instead of falling back to "no order".
import { loadCreateLock } from "./createOutcome";
import type { OrderIdentity } from "./orderAnswer";
import type { DetailKind, OrderDetail, OrderStatus, OrderTone } from "./orderStatus";

const trackedOrderKey = "zentiro.trackedOrder.v1";

export interface TrackedOrder {
  hash: string;
  identity: OrderIdentity;
  status: OrderStatus;
}

const tones: readonly string[] = ["success", "danger", "active", "waiting"];
const kinds: readonly string[] = ["payment", "order", "general"];
const isText = (value: unknown): value is string => typeof value === "string";

function readDetail(value: unknown): OrderDetail | null {
  if (typeof value !== "object" || value === null) return null;
  const { label, value: text, kind } = value as Record<string, unknown>;
  return isText(label) && isText(text) && kinds.includes(kind as string) ? { label, value: text, kind: kind as DetailKind } : null;
}

function readStatus(value: unknown): OrderStatus | null {
  if (typeof value !== "object" || value === null) return null;
  const record = value as Record<string, unknown>;
  const { statusText, summary, nextAction, tone, hashed, refreshSeconds, details, actions, isTerminal, rawText } = record;
  if (![statusText, summary, nextAction, rawText].every(isText) || !tones.includes(tone as string)) return null;
  if (typeof isTerminal !== "boolean" || !Array.isArray(details) || !Array.isArray(actions)) return null;
  return {
    statusText: statusText as string,
    summary: summary as string,
    nextAction: nextAction as string,
    tone: tone as OrderTone,
    ...(isText(hashed) ? { hashed } : {}),
    ...(typeof refreshSeconds === "number" && Number.isFinite(refreshSeconds) ? { refreshSeconds } : {}),
    details: details.map(readDetail).filter((detail): detail is OrderDetail => detail !== null),
    actions: actions.filter(isText),
    isTerminal,
    rawText: rawText as string,
  };
}

function parseTrackedOrder(text: string | null): TrackedOrder | null {
  if (text === null) return null;
  try {
    const value: unknown = JSON.parse(text);
    if (typeof value !== "object" || value === null) return null;
    const { hash, identity, status } = value as Record<string, unknown>;
    const { exchangeId, email } = (typeof identity === "object" && identity !== null ? identity : {}) as Record<string, unknown>;
    const read = readStatus(status);
    if (!isText(hash) || hash.trim() === "" || !isText(exchangeId) || !isText(email) || read === null) return null;
    return { hash, identity: { exchangeId, email }, status: read };
  } catch {
    return null;
  }
}

export function loadTrackedOrder(): TrackedOrder | null {
  try {
    return parseTrackedOrder(globalThis.localStorage?.getItem(trackedOrderKey) ?? null);
  } catch {
    return null;
  }
}

/** Stores the tracked order; one without a hash cannot be followed and clears the record. */
export function saveTrackedOrder(order: TrackedOrder): void {
  try {
    if (order.hash.trim() === "") globalThis.localStorage?.removeItem(trackedOrderKey);
    else globalThis.localStorage?.setItem(trackedOrderKey, JSON.stringify(order));
  } catch {
    // A full or missing storage leaves tracking in memory only.
  }
}

/** What a restarted page says it resumed: an order of unknown fate, and the order it follows. */
export function restartedOrderLines(): string[] {
  const lines: string[] = [];
  if (loadCreateLock() !== null) lines.push("刚才提交的订单结果仍未确认，下单保持锁定：请先查询这笔订单。");
  const tracked = loadTrackedOrder();
  if (tracked && !tracked.status.isTerminal) {
    const id = tracked.identity.exchangeId;
    lines.push(`已恢复跟踪订单${id ? ` #${id}` : ""}，状态继续自动刷新。`);
  }
  return lines;
}
