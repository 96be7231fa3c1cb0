import { CircleCheck, Info, TriangleAlert, X } from "lucide-react";
import type { Notice, NoticeTone } from "../core/notice";

const toneIcons: Record<NoticeTone, typeof CircleCheck> = { success: CircleCheck, error: TriangleAlert, info: Info };

/** How long a success or info notice stays before it has faded out (errors stay). */
export const noticeFadeMs = 5000;

/** Whether a notice clears itself: success and info do, unless they carry a detail to read. */
export function noticeFades(notice: Notice): boolean {
  return notice.tone !== "error" && notice.detail === undefined;
}

export function NoticeBanner({ notice, onDismiss }: { notice: Notice | null; onDismiss?: () => void }) {
  if (!notice) return null;
  const Icon = toneIcons[notice.tone];
  const classes = ["notice", notice.tone, noticeFades(notice) ? "fading" : ""].filter(Boolean).join(" ");
  return (
    <section className={classes} role={notice.tone === "error" ? "alert" : "status"}>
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
