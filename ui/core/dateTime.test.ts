import { describe, expect, it } from "vitest";
import { formatDateTime, formatTime } from "./dateTime";

describe("dates and times", () => {
  it.each([
    ["2026-12-16T04:16:26.000Z", "2026/12/16 04:16:26"],
    ["2026-01-02T16:05:09Z", "2026/01/02 16:05:09"],
    ["2026-03-01T00:00:00Z", "2026/03/01 00:00:00"],
    ["不是时间", "不是时间"],
    ["", ""],
  ])("formatDateTime(%j) = %j", (iso, shown) => {
    expect(formatDateTime(iso, "UTC")).toBe(shown);
  });

  it("writes a time on the 24-hour clock, never AM/PM", () => {
    expect(formatTime(new Date("2026-12-16T16:05:09Z"), "UTC")).toBe("16:05:09");
    expect(formatTime(new Date("2026-12-16T00:00:01Z"), "UTC")).toBe("00:00:01");
  });
});
