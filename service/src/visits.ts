// Visits: one per visitor cookie. Each visit has the yid/ynd pair that the service writes into
// its action links and checks on every action.
import { randomBytes } from "node:crypto";
import type { Store, Visit } from "./store";

export const visitorCookie = "zt_visitor";
export const sessionCookie = "zt_auth";
export const langCookie = "zt_lang";
export const visitCookieMaxAge = 365 * 24 * 3600;
export const sessionLifetimeMs = 14 * 24 * 3600 * 1000;

export function findVisit(store: Store, cookies: Record<string, string>): Visit | null {
  const id = cookies[visitorCookie];
  return id ? (store.data.visits[id] ?? null) : null;
}

export function createVisit(store: Store, now: number, referral: string | null): Visit {
  const visit: Visit = {
    id: randomBytes(16).toString("hex"),
    yid: randomBytes(5).toString("hex"),
    ynd: "0",
    lang: "en",
    referral,
    createdAt: now,
    lastSeen: now,
    captcha: null,
  };
  store.data.visits[visit.id] = visit;
  store.changed();
  return visit;
}

export function findVisitByYid(store: Store, yid: string): Visit | null {
  return Object.values(store.data.visits).find((v) => v.yid === yid) ?? null;
}
