import { CircleCheck, Info, TriangleAlert, X } from "lucide-react";
import type { Notice, NoticeTone } from "./notice";

const toneIcons: Record<NoticeTone, typeof CircleCheck> = { success: CircleCheck, error: TriangleAlert, info: Info };

/** How long a success or info notice stays before it has faded out (errors stay). */
export const noticeFadeMs = 5000;

/** Whether a notice clears itself: success and info do, unless they carry a detail to read. */
export function noticeFades(notice: Notice): boolean {
  return notice.tone !== "error" && notice.detail === undefined;
}

// A new notice gets a new element, so its fade starts from the beginning even when it replaces
// one of the same tone; a notice drawn again elsewhere (sign-in page, then the shell) goes on
// fading from where it was.
const shownNotices = new WeakMap<Notice, { key: number; shownAt: number }>();
let lastNoticeKey = 0;
function shownOf(notice: Notice): { key: number; shownAt: number } {
  let shown = shownNotices.get(notice);
  if (shown === undefined) shownNotices.set(notice, (shown = { key: ++lastNoticeKey, shownAt: Date.now() }));
  return shown;
}

export function NoticeBanner({ notice, onDismiss }: { notice: Notice | null; onDismiss?: () => void }) {
  if (!notice) return null;
  const Icon = toneIcons[notice.tone];
  const fades = noticeFades(notice);
  const classes = ["notice", notice.tone, fades ? "fading" : ""].filter(Boolean).join(" ");
  const { key, shownAt } = shownOf(notice);
  const style = fades
    ? { animationDuration: `${noticeFadeMs}ms`, animationDelay: `-${Math.min(Date.now() - shownAt, noticeFadeMs)}ms` }
    : undefined;
  return (
    <section key={key} className={classes} style={style} role={notice.tone === "error" ? "alert" : "status"}>
      <Icon size={17} aria-hidden="true" />
      <div className="notice-body">
        <span>{notice.text}</span>
        {notice.detail !== undefined && (
          <details className="notice-detail">
            <summary>详细信息</summary>
            <code>{notice.detail}</code>
          </details>
        )}
      </div>
      {onDismiss && (
        <button type="button" className="notice-dismiss" aria-label="关闭提示" onClick={onDismiss}>
          <X size={15} aria-hidden="true" />
        </button>
      )}
    </section>
  );
}
