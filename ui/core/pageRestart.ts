// The host reloads the page after the engine's page process ended and marks the address with
// "restarted=1"; the reloaded page says so and takes the mark out of its address. What it says
// about the session waits for the start-up check, and the notice stays until dismissed.
import type { AuthState } from "./authMarkers";
import type { Notice } from "./notice";

const markName = "restarted";
const reloaded = "页面进程意外结束，已自动重新载入页面";

export const pageRestartedNotice: Notice = { tone: "info", text: `${reloaded}，正在确认登录状态。`, lasting: true, acrossScreens: true };
const signedInNotice: Notice = { tone: "info", text: `${reloaded}；登录状态已保留。`, lasting: true, acrossScreens: true };
const signedOutNotice: Notice = { tone: "info", text: `${reloaded}；当前未登录，请登录后继续。`, lasting: true, acrossScreens: true };
const restartNotices: readonly Notice[] = [pageRestartedNotice, signedInNotice, signedOutNotice];

export function restartNoticeFrom(search: string): Notice | null {
  return new URLSearchParams(search).get(markName) === "1" ? pageRestartedNotice : null;
}

/**
 * The restart notice that fits the session once the start-up check has settled it; any other
 * notice (one that replaced the restart notice meanwhile) is kept as it is.
 */
export function restartNoticeForSession(current: Notice | null, authState: AuthState): Notice | null {
  if (current === null || !restartNotices.includes(current)) return current;
  if (authState === "authenticated") return signedInNotice;
  if (authState === "guest") return signedOutNotice;
  return current;
}

/** `href` without the restart mark, or null when it carries none. */
export function withoutRestartMark(href: string): string | null {
  const url = new URL(href);
  if (!url.searchParams.has(markName)) return null;
  url.searchParams.delete(markName);
  return url.href;
}
