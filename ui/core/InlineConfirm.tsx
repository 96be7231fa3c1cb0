// The inline second step of a save that affects access: the first press opens it, the
// confirm button sends.
import { AlertTriangle, LoaderCircle } from "lucide-react";
import type { ReactNode } from "react";
import { FormOutcome } from "./NoticeBanner";

export interface InlineConfirmProps {
  /** Accessible name of the dialog. */
  label: string;
  eyebrow: string;
  title: string;
  message: string;
  confirmIcon: ReactNode;
  isBusy: boolean;
  onCancel: () => void;
  onConfirm: () => void;
  confirmText?: string;
  cancelText?: string;
  /** The origin of the save's notices: its outcome is shown inside the dialog. */
  outcomeOrigin?: string;
}

export function InlineConfirm(props: InlineConfirmProps) {
  return (
    <section className="inline-dialog" role="dialog" aria-label={props.label}>
      <div className="section-title">
        <AlertTriangle size={18} aria-hidden="true" />
        <div>
          <small>{props.eyebrow}</small>
          <strong>{props.title}</strong>
        </div>
      </div>
      <p className="dialog-message">{props.message}</p>
      <div className="dialog-actions">
        <button type="button" className="ghost-button" onClick={props.onCancel}>
          {props.cancelText ?? "取消"}
        </button>
        <button type="button" className="primary-action" disabled={props.isBusy} onClick={props.onConfirm}>
          {props.isBusy ? <LoaderCircle size={17} className="spin" aria-hidden="true" /> : props.confirmIcon}
          {props.confirmText ?? "确认保存"}
        </button>
      </div>
      {props.outcomeOrigin !== undefined && <FormOutcome origin={props.outcomeOrigin} />}
    </section>
  );
}
