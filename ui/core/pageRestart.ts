// The host reloads the page after the engine's page process ended and marks the address with
// "restarted=1"; the reloaded page says so once and takes the mark out of its address.
import type { Notice } from "./notice";

const markName = "restarted";

export const pageRestartedNotice: Notice = {
  tone: "info",
  text: "页面进程意外结束，已自动重新载入页面；登录状态已保留。",
};

/** The notice of a restarted page; `details` (what the page resumed) keep it until dismissed. */
export function restartNoticeFrom(search: string, details: readonly string[] = []): Notice | null {
  if (new URLSearchParams(search).get(markName) !== "1") return null;
  if (details.length === 0) return pageRestartedNotice;
  return { ...pageRestartedNotice, text: [pageRestartedNotice.text, ...details].join(" "), lasting: true };
}

/** `href` without the restart mark, or null when it carries none. */
export function withoutRestartMark(href: string): string | null {
  const url = new URL(href);
  if (!url.searchParams.has(markName)) return null;
  url.searchParams.delete(markName);
  return url.href;
}
