// The last five orders, kept in the page's local storage.

export type RecentOrderSource = "created" | "queried" | "refreshed";

export interface RecentOrder {
  key: string;
  exchangeId: string;
  email: string;
  hash: string;
  statusText: string;
  summary: string;
  updatedAt: string;
  source: RecentOrderSource;
}

export const recentOrdersKey = "zentiro.recentOrders.v1";
export const recentOrdersLimit = 5;

const sources: readonly string[] = ["created", "queried", "refreshed"];
const textFields = ["key", "exchangeId", "email", "hash", "statusText", "summary", "updatedAt"] as const;

function isRecentOrder(value: unknown): value is RecentOrder {
  if (typeof value !== "object" || value === null || Array.isArray(value)) return false;
  const record = value as Record<string, unknown>;
  return textFields.every((field) => typeof record[field] === "string") && sources.includes(record.source as string);
}

/** The records of a stored text; anything unreadable gives an empty list. */
export function parseRecentOrders(text: string | null): RecentOrder[] {
  if (text === null) return [];
  try {
    const value: unknown = JSON.parse(text);
    if (!Array.isArray(value)) return [];
    return value
      .filter(isRecentOrder)
      .slice(0, recentOrdersLimit)
      .map((record) => ({
        key: record.key,
        exchangeId: record.exchangeId,
        email: record.email,
        hash: record.hash,
        statusText: record.statusText,
        summary: record.summary,
        updatedAt: record.updatedAt,
        source: record.source,
      }));
  } catch {
    return [];
  }
}

export function loadRecentOrders(storage: Pick<Storage, "getItem"> | undefined = globalThis.localStorage): RecentOrder[] {
  try {
    return parseRecentOrders(storage?.getItem(recentOrdersKey) ?? null);
  } catch {
    return [];
  }
}

export function saveRecentOrders(
  list: readonly RecentOrder[],
  storage: Pick<Storage, "setItem"> | undefined = globalThis.localStorage,
): void {
  try {
    storage?.setItem(recentOrdersKey, JSON.stringify(list.slice(0, recentOrdersLimit)));
  } catch {
    // A full or missing storage leaves the in-memory list working.
  }
}

export interface OrderToRemember {
  exchangeId: string;
  email: string;
  hash: string;
  statusText: string;
  summary: string;
  source: RecentOrderSource;
}

/** The list with the order in front; null when the order has nothing to key it by. */
export function rememberOrder(list: readonly RecentOrder[], order: OrderToRemember, now: Date): RecentOrder[] | null {
  const exchangeId = order.exchangeId.trim();
  const email = order.email.trim();
  const hash = order.hash.trim();
  if (exchangeId === "" && email === "" && hash === "") return null;
  const key = hash || `${exchangeId}:${email}`;
  const record: RecentOrder = {
    key,
    exchangeId,
    email,
    hash,
    statusText: order.statusText.trim() || "订单状态",
    summary: order.summary.trim().slice(0, 120),
    updatedAt: now.toISOString(),
    source: order.source,
  };
  return [record, ...list.filter((item) => item.key !== key)].slice(0, recentOrdersLimit);
}
