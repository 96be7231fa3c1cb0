import { randomBytes } from "node:crypto";

// An exchange order and the way it moves on by itself: each step waits one review delay.
// Orders whose plan is "cancel" never see a payment and are cancelled when the wait for
// payment runs out.

export type OrderStatus = "new" | "paid" | "processing" | "success" | "cancel";
export const orderStatuses: readonly OrderStatus[] = ["new", "paid", "processing", "success", "cancel"];

export interface Order {
  id: number;
  hash: string;
  directionId: string;
  /** Amounts as posted and computed, in the give and get asset. */
  giveAmount: string;
  getAmount: string;
  /** The form fields as posted (hidden fields and the captcha left out). */
  values: Record<string, string>;
  email: string;
  login: string | null;
  visitId: string;
  createdAt: number;
  status: OrderStatus;
  /** When the current status began; the next step is due one delay later. */
  since: number;
  plan: "complete" | "cancel";
  history: Array<{ status: OrderStatus; at: number }>;
}

export interface OrdersState {
  orders: Record<string, Order>;
}

const next: Record<OrderStatus, OrderStatus | null> = {
  new: "paid",
  paid: "processing",
  processing: "success",
  success: null,
  cancel: null,
};

export function isTerminal(status: OrderStatus): boolean {
  return next[status] === null;
}

/** Every fifth order (1029, 1034…) waits for a payment that never comes. */
function planFor(id: number): Order["plan"] {
  return id % 5 === 4 ? "cancel" : "complete";
}

export function newOrder(fields: Omit<Order, "hash" | "status" | "since" | "plan" | "history">): Order {
  return {
    ...fields,
    hash: randomBytes(16).toString("hex"),
    status: "new",
    since: fields.createdAt,
    plan: planFor(fields.id),
    history: [{ status: "new", at: fields.createdAt }],
  };
}

function step(order: Order): OrderStatus | null {
  if (order.status === "new" && order.plan === "cancel") return "cancel";
  return next[order.status];
}

/** Applies every step that is due at `now`; true when the status changed. */
export function settle(order: Order, now: number, delayMs: number): boolean {
  let changed = false;
  for (;;) {
    const to = step(order);
    const due = order.since + delayMs;
    if (to === null || now < due) return changed;
    order.status = to;
    order.since = due;
    order.history.push({ status: to, at: due });
    changed = true;
  }
}

/**
 * Moves an order on at once: to `to` when given, else one step along its plan. A finished order
 * stays as it is; the clock of the next timed step restarts at `now`.
 */
export function advance(order: Order, now: number, to?: OrderStatus): boolean {
  const target = to ?? step(order);
  if (target === null || isTerminal(order.status) || target === order.status) return false;
  order.status = target;
  order.since = now;
  order.history.push({ status: target, at: now });
  return true;
}

/** "15.12.2026, 20:30" in Beijing time, as the service writes dates. */
export function formatServiceDate(ms: number): string {
  const t = new Date(ms + 8 * 3600_000);
  const p = (n: number) => String(n).padStart(2, "0");
  return `${p(t.getUTCDate())}.${p(t.getUTCMonth() + 1)}.${t.getUTCFullYear()}, ${p(t.getUTCHours())}:${p(t.getUTCMinutes())}`;
}
