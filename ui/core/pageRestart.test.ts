import { describe, expect, it } from "vitest";
import { pageRestartedNotice, restartNoticeFrom, withoutRestartMark } from "./pageRestart";

describe("page restart mark", () => {
  it.each([
    ["?restarted=1", pageRestartedNotice],
    ["?a=2&restarted=1", pageRestartedNotice],
    ["", null],
    ["?restarted=0", null],
    ["?restarted", null],
    ["?xrestarted=1", null],
  ])("notice for %j", (search, notice) => {
    expect(restartNoticeFrom(search)).toBe(notice);
  });

  it("says what the reloaded page resumed, and keeps saying it until dismissed", () => {
    expect(restartNoticeFrom("?restarted=1", ["A。", "B。"])).toEqual({
      ...pageRestartedNotice,
      text: `${pageRestartedNotice.text} A。 B。`,
      lasting: true,
    });
    expect(restartNoticeFrom("", ["A。"])).toBeNull();
  });

  it.each([
    ["korvel://app/index.html?restarted=1", "korvel://app/index.html"],
    ["korvel://app/index.html?request=x&restarted=1#tab", "korvel://app/index.html?request=x#tab"],
    ["korvel://app/index.html?a=1", null],
    ["korvel://app/index.html", null],
  ])("address %s without the mark", (href, expected) => {
    expect(withoutRestartMark(href)).toBe(expected);
  });
});
