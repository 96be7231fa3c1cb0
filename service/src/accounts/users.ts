// User records, password hashing and the timed review outcomes of a user's data.
import { randomBytes, scryptSync, timingSafeEqual } from "node:crypto";
import type { Store, User, VerifyRequest, Wallet } from "../store";

export function hashPassword(password: string): string {
  const salt = randomBytes(16);
  return `scrypt$${salt.toString("hex")}$${scryptSync(password, salt, 32).toString("hex")}`;
}

export function checkPassword(password: string, stored: string): boolean {
  const [kind, salt, hash] = stored.split("$");
  if (kind !== "scrypt" || !salt || !hash) return false;
  const expected = Buffer.from(hash, "hex");
  const actual = scryptSync(password, Buffer.from(salt, "hex"), expected.length);
  return timingSafeEqual(expected, actual);
}

export function findUser(store: Store, loginOrEmail: string): User | null {
  const key = loginOrEmail.trim().toLowerCase();
  if (!key) return null;
  return Object.values(store.data.users).find((u) => u.login.toLowerCase() === key || u.email.toLowerCase() === key) ?? null;
}

export function createUser(store: Store, login: string, email: string, password: string, referrer: string | null, now: number): User {
  const user: User = {
    login,
    email,
    passwordHash: hashPassword(password),
    createdAt: now,
    referrer,
    pendingPin: null,
    profile: { last_name: "", first_name: "", second_name: "", user_phone: "", user_telegram: "", user_passport: "" },
    security: { sec_lostpass: true, alogs_email: false, email_login: false, enable_ips: "" },
    wallets: [],
    verifyRecordId: store.nextId("verifyRecord", 3101),
    verifyFiles: [],
    verifyRequests: [],
    affiliateBalance: 0,
  };
  store.data.users[login] = user;
  store.changed();
  return user;
}

export type ReviewState = "pending" | "approved" | "rejected";

export function verifyRequestState(request: VerifyRequest, now: number, delayMs: number): ReviewState {
  return now - request.createdAt < delayMs ? "pending" : request.outcome;
}

/** Identity verification approved: the newest request has passed review. */
export function isVerified(user: User, now: number, delayMs: number): boolean {
  const newest = user.verifyRequests[user.verifyRequests.length - 1];
  return !!newest && verifyRequestState(newest, now, delayMs) === "approved";
}

export type WalletState = "unverified" | "pending" | "verified";

export function walletState(wallet: Wallet, now: number, delayMs: number): WalletState {
  if (wallet.verifyRequestedAt === null) return "unverified";
  return now - wallet.verifyRequestedAt < delayMs ? "pending" : "verified";
}
