import { ClipboardList, LockKeyhole } from "lucide-react";
import { formatDateTime } from "../core/dateTime";
import { unknownOutcomeSteps } from "./createOutcome";
import type { CreateLock } from "./createOutcome";

export interface CreateLockPanelProps {
  lock: CreateLock;
  isBusy: boolean;
  onCheck: () => void;
  onConfirmNew: () => void;
}

/** Under the locked create button: how to find out whether the order exists, and the way out. */
export function CreateLockPanel({ lock, isBusy, onCheck, onConfirmNew }: CreateLockPanelProps) {
  return (
    <section className="create-lock" aria-label="订单结果未知">
      <p className="create-lock-title">
        <LockKeyhole size={16} aria-hidden="true" />
        下单已锁定，避免重复创建同一笔订单
      </p>
      <small className="form-hint">提交时间 {formatDateTime(lock.sentAt)}</small>
      <ol>
        {unknownOutcomeSteps(lock).map((step) => (
          <li key={step}>{step}</li>
        ))}
      </ol>
      <div className="create-lock-actions">
        <button type="button" className="ghost-button" onClick={onCheck}>
          <ClipboardList size={16} aria-hidden="true" />
          去查询订单
        </button>
        <button type="button" className="ghost-button" disabled={isBusy} onClick={onConfirmNew}>
          确认新建订单
        </button>
      </div>
    </section>
  );
}
