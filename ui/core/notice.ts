export type NoticeTone = "success" | "error" | "info";

export interface Notice {
  tone: NoticeTone;
  text: string;
  /** Technical text a user can expand, such as the host's error for a transport failure. */
  detail?: string;
  /** A failure or an open question: it stays until dismissed or replaced, whatever its tone. */
  lasting?: boolean;
  /** The form whose outcome this is; the form shows it beside its submit button as well. */
  origin?: string;
  /** A lasting notice about the whole page rather than one screen, kept when the user moves on. */
  acrossScreens?: boolean;
}

/** A failure belongs to the screen it was shown on: the user leaving that screen takes it away. */
export function isScreenFailure(notice: Notice): boolean {
  if (notice.acrossScreens) return false;
  return notice.tone === "error" || notice.lasting === true || notice.detail !== undefined;
}

/** How long a success stays: long enough to be noticed after the screen changed under it. */
export const successNoticeMs = 8000;
/** How long a passing info line stays. */
export const infoNoticeMs = 5000;

/** How long a notice stays on its own; null when it stays until dismissed or replaced. */
export function noticeLifetimeMs(notice: Notice): number | null {
  if (notice.tone === "error" || notice.lasting || notice.detail !== undefined) return null;
  return notice.tone === "success" ? successNoticeMs : infoNoticeMs;
}
