import { describe, expect, it } from "vitest";
import { showServiceTime } from "./serviceTime";

describe("service times on the user's clock", () => {
  it.each<[string, string, string]>([
    ["18.12.2026, 18:31", "Asia/Shanghai", "2026/12/18 18:31:00"],
    ["18.12.2026, 18:31", "Europe/Berlin", "2026/12/18 11:31:00"],
    ["2026-12-18 02:05", "UTC", "2026/12/17 18:05:00"],
    ["2026/12/18 18:31:05", "Asia/Shanghai", "2026/12/18 18:31:00"],
    ["刚刚", "UTC", "刚刚"],
    ["1025", "UTC", "1025"],
    ["31.13.2026, 18:31", "UTC", "31.13.2026, 18:31"],
  ])("%j in %s", (text, zone, shown) => {
    expect(showServiceTime(text, zone)).toBe(shown);
  });
});
