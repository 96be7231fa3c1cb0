import { describe, expect, it } from "vitest";
import {
  createAttemptKey,
  createLockKey,
  foundOrderAnswersLock,
  loadCreateLock,
  orderCreatedMinute,
  saveCreateLock,
} from "./createOutcome";
import type { CreateLock, FoundOrder } from "./createOutcome";

// Sent at 18:31:40 Beijing time; the page knew orders up to #1026 before.
const lock: CreateLock = {
  directionId: "154",
  email: "own@example.com",
  reason: "unanswered",
  sentAt: "2026-12-18T10:31:40.000Z",
  highestKnownId: 1026,
};
const minute = (shown: string) => orderCreatedMinute([{ label: "创建时间", value: shown }]);

describe("which found order may lift a lock", () => {
  it.each<[string, Partial<FoundOrder>, CreateLock, boolean]>([
    ["created a minute after the attempt", { createdMinute: minute("18.12.2026, 18:32") }, lock, true],
    ["created before it, whatever its number", { exchangeId: "1030", createdMinute: minute("18.12.2026, 18:30") }, lock, false],
    ["the same minute, numbered above every known order", { exchangeId: "1027", createdMinute: minute("18.12.2026, 18:31") }, lock, true],
    ["the same minute, an order known before", { exchangeId: "1026", createdMinute: minute("18.12.2026, 18:31") }, lock, false],
    ["no time, a higher number", { exchangeId: "1027" }, lock, true],
    ["no time, an older number", { exchangeId: "1003" }, lock, false],
    ["no time, no order known before: nothing to compare with", { exchangeId: "5" }, { ...lock, highestKnownId: null }, false],
    ["no time, no number", {}, lock, false],
    ["another e-mail's order", { email: "other@example.com", createdMinute: minute("18.12.2026, 18:40") }, lock, false],
    ["e-mail written otherwise", { email: "Own@Example.com", exchangeId: "1027" }, lock, true],
  ])("%s", (_name, found, held, lifts) => {
    expect(foundOrderAnswersLock(held, { exchangeId: "", email: "", createdMinute: null, ...found })).toBe(lifts);
  });

  it.each<[string, string, string | null]>([
    ["创建时间", "18.12.2026, 18:31", "2026-12-18T10:31:00.000Z"],
    ["Date", "2026-12-18 18:31:05", "2026-12-18T10:31:00.000Z"],
    ["创建时间", "2026/12/18 02:05", "2026-12-17T18:05:00.000Z"],
    ["创建时间", "昨天", null],
    ["发送金额", "18.12.2026, 18:31", null],
  ])("the creation minute of %s %j", (label, value, iso) => {
    const ms = orderCreatedMinute([{ label, value }]);
    expect(ms === null ? null : new Date(ms).toISOString()).toBe(iso);
  });
});

describe("the stored lock", () => {
  it("survives a reload; an attempt the page lost while it ran comes back as interrupted; bad data is no lock", () => {
    saveCreateLock(lock);
    expect(loadCreateLock()).toEqual(lock);
    saveCreateLock(null);
    expect(loadCreateLock()).toBeNull();
    localStorage.setItem(createAttemptKey, JSON.stringify(lock));
    expect(loadCreateLock()).toEqual({ ...lock, reason: "interrupted" });
    localStorage.clear();
    for (const bad of ["{", "[]", JSON.stringify({ ...lock, reason: "maybe" }), JSON.stringify({ ...lock, sentAt: "soon" })]) {
      localStorage.setItem(createLockKey, bad);
      expect(loadCreateLock()).toBeNull();
    }
  });
});
