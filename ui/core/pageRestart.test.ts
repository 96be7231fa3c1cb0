import { describe, expect, it } from "vitest";
import type { AuthState } from "./authMarkers";
import type { Notice } from "./notice";
import { pageRestartedNotice, restartNoticeForSession, restartNoticeFrom, withoutRestartMark } from "./pageRestart";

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

  const other: Notice = { tone: "error", text: "网络连接失败，请检查网络后重试。" };
  it.each<[string, Notice | null, AuthState, string | Notice | null]>([
    ["waits while the session is checked", pageRestartedNotice, "unknown", "页面进程意外结束，已自动重新载入页面，正在确认登录状态。"],
    [
      "keeps the session for a signed-in user",
      pageRestartedNotice,
      "authenticated",
      "页面进程意外结束，已自动重新载入页面；登录状态已保留。",
    ],
    ["asks a guest to sign in", pageRestartedNotice, "guest", "页面进程意外结束，已自动重新载入页面；当前未登录，请登录后继续。"],
    ["leaves a notice that replaced it", other, "guest", other],
    ["leaves no notice", null, "authenticated", null],
  ])("restart notice by session: %s", (_name, current, authState, expected) => {
    const next = restartNoticeForSession(current, authState);
    if (typeof expected === "string") {
      expect(next).toMatchObject({ text: expected, lasting: true });
    } else {
      expect(next).toBe(expected);
    }
  });

  it("says what the reloaded page resumed, and keeps saying it until dismissed", () => {
    expect(restartNoticeFrom("?restarted=1", ["A。", "B。"])).toEqual({
      ...pageRestartedNotice,
      text: `${pageRestartedNotice.text} A。 B。`,
      lasting: true,
    });
    expect(restartNoticeFrom("", ["A。"])).toBeNull();
    // What the page resumed stays when the session part is settled.
    expect(restartNoticeForSession(restartNoticeFrom("?restarted=1", ["A。"]), "authenticated")?.text).toBe(
      "页面进程意外结束，已自动重新载入页面；登录状态已保留。 A。",
    );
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
