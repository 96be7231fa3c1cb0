// The one-line state of a panel that shows a scraped page, with its "同步" button.
import { AlertTriangle, CheckCircle2, LoaderCircle, RefreshCw } from "lucide-react";
import type { SyncState } from "./messages";

export interface SyncStripProps {
  state: SyncState;
  message: string;
  /** Bold line per state; "idle" also stands for "error" unless `error` is given. */
  titles: { loaded: string; loading: string; idle: string; error?: string };
  onSync: () => void;
}

/** The strip's icon: a loader while working, a warning on failure, else a check. */
export function StatusIcon({ working, failed }: { working: boolean; failed: boolean }) {
  return (
    <div className="status-icon">
      {working ? (
        <LoaderCircle size={18} className="spin" aria-hidden="true" />
      ) : failed ? (
        <AlertTriangle size={18} aria-hidden="true" />
      ) : (
        <CheckCircle2 size={18} aria-hidden="true" />
      )}
    </div>
  );
}

export function SyncStrip({ state, message, titles, onSync }: SyncStripProps) {
  const title =
    state === "loaded"
      ? titles.loaded
      : state === "loading"
        ? titles.loading
        : state === "error"
          ? (titles.error ?? titles.idle)
          : titles.idle;
  return (
    <section className={`status-strip ${state === "error" ? "danger" : "success"}`}>
      <StatusIcon working={state === "loading"} failed={state === "error"} />
      <div>
        <strong>{title}</strong>
        <span>{message}</span>
      </div>
      <button type="button" className="ghost-button" onClick={onSync}>
        <RefreshCw size={16} aria-hidden="true" />
        同步
      </button>
    </section>
  );
}
