import { CircleCheck, Info, TriangleAlert, X } from "lucide-react";
import { createContext, useContext } from "react";
import { noticeLifetimeMs } from "./notice";
import type { Notice, NoticeTone } from "./notice";

const toneIcons: Record<NoticeTone, typeof CircleCheck> = { success: CircleCheck, error: TriangleAlert, info: Info };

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

interface NoticeViewProps {
  notice: Notice;
  className: string;
  /** Only the banner is a live region, so a notice shown twice is announced once. */
  announce: boolean;
  onDismiss?: () => void;
}

function NoticeView({ notice, className, announce, onDismiss }: NoticeViewProps) {
  const Icon = toneIcons[notice.tone];
  const lifetime = noticeLifetimeMs(notice);
  const classes = [className, notice.tone, lifetime !== null ? "fading" : ""].filter(Boolean).join(" ");
  const { key, shownAt } = shownOf(notice);
  const style =
    lifetime !== null
      ? { animationDuration: `${lifetime}ms`, animationDelay: `-${Math.min(Date.now() - shownAt, lifetime)}ms` }
      : undefined;
  const urgent = notice.tone === "error" || notice.lasting === true;
  const live = announce
    ? ({ role: urgent ? "alert" : "status", "aria-live": urgent ? "assertive" : "polite", "aria-atomic": true } as const)
    : {};
  return (
    <section key={key} className={classes} style={style} {...live}>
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

export function NoticeBanner({ notice, onDismiss }: { notice: Notice | null; onDismiss?: () => void }) {
  if (!notice) return null;
  return <NoticeView notice={notice} className="notice" announce onDismiss={onDismiss} />;
}

/** The shell's current notice, for the forms that repeat their own outcome beside their button. */
export const NoticeContext = createContext<Notice | null>(null);

/**
 * The outcome of one form, under its submit button: the shell's notice when that form gave it.
 * The banner at the top says it too; this copy is where the user just pressed.
 */
export function FormOutcome({ origin }: { origin: string }) {
  const notice = useContext(NoticeContext);
  if (!notice || notice.origin !== origin) return null;
  return <NoticeView notice={notice} className="form-outcome" announce={false} />;
}
