// The host reloads the page after the engine's page process ended and marks the address with
// "restarted=1"; the reloaded page says so and takes the mark out of its address. What it says
// about the session waits for the start-up check, and the notice stays until dismissed.
import type { AuthState } from "./authMarkers";
import type { Notice } from "./notice";

const markName = "restarted";
const reloaded = "页面进程意外结束，已自动重新载入页面";

// Every restart notice, with what the reloaded page resumed; the words about the session change
// once the start-up check has settled it, the rest stays.
const resumedOf = new WeakMap<Notice, readonly string[]>();
function restartNotice(text: string, details: readonly string[]): Notice {
  const notice: Notice = { tone: "info", text: [text, ...details].join(" "), lasting: true, acrossScreens: true };
  resumedOf.set(notice, details);
  return notice;
}

export const pageRestartedNotice: Notice = restartNotice(`${reloaded}，正在确认登录状态。`, []);

/** The notice of a restarted page; `details` (what the page resumed) follow its first sentence. */
export function restartNoticeFrom(search: string, details: readonly string[] = []): Notice | null {
  if (new URLSearchParams(search).get(markName) !== "1") return null;
  return details.length === 0 ? pageRestartedNotice : restartNotice(pageRestartedNotice.text, details);
}

/**
 * The restart notice that fits the session once the start-up check has settled it; any other
 * notice (one that replaced the restart notice meanwhile) is kept as it is.
 */
export function restartNoticeForSession(current: Notice | null, authState: AuthState): Notice | null {
  const details = current === null ? undefined : resumedOf.get(current);
  if (details === undefined) return current;
  if (authState === "authenticated") return restartNotice(`${reloaded}；登录状态已保留。`, details);
  if (authState === "guest") return restartNotice(`${reloaded}；当前未登录，请登录后继续。`, details);
  return current;
}

/** `href` without the restart mark, or null when it carries none. */
export function withoutRestartMark(href: string): string | null {
  const url = new URL(href);
  if (!url.searchParams.has(markName)) return null;
  url.searchParams.delete(markName);
  return url.href;
}
