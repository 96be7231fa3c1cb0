import { LoaderCircle, LogIn, ShieldCheck } from "lucide-react";
import { useId, useState } from "react";
import type { AuthState } from "../core/authMarkers";
import type { PendingAuthAction } from "./shellTypes";

export interface AccountSessionCardProps {
  authState: AuthState;
  authMessage: string;
  isBusy: boolean;
  pendingAuthAction: PendingAuthAction | null;
  /** How many recent orders this computer keeps; with any, sign-out offers to forget them. */
  recentOrderCount?: number;
  onLogout: (forgetRecentOrders: boolean) => void;
}

const stateWords: Record<AuthState, string> = {
  authenticated: "已登录",
  loggingOut: "正在退出",
  unknown: "等待确认",
  guest: "未登录",
};

export function AccountSessionCard(props: AccountSessionCardProps) {
  const { authState, authMessage, isBusy, pendingAuthAction, onLogout, recentOrderCount = 0 } = props;
  const loggingOut = authState === "loggingOut";
  // Order numbers, e-mails and statuses outlive the session unless the user chooses otherwise.
  const [forgetOrders, setForgetOrders] = useState(false);
  const forgetId = useId();
  const offerForget = authState === "authenticated" && recentOrderCount > 0;
  const tone = authState === "authenticated" ? "success" : loggingOut ? "neutral" : "guest";
  return (
    <section className={`account-session ${tone}`}>
      <div className="status-icon">
        {loggingOut ? (
          <LoaderCircle size={18} className="spin" aria-hidden="true" />
        ) : authState === "authenticated" ? (
          <ShieldCheck size={18} aria-hidden="true" />
        ) : (
          <LogIn size={18} aria-hidden="true" />
        )}
      </div>
      <div>
        <span>{stateWords[authState]}</span>
        <strong>{authMessage}</strong>
        {pendingAuthAction ? <small className="pending-auth-hint">登录后继续：{pendingAuthAction.label}</small> : null}
      </div>
      <button type="button" className="ghost-button" disabled={loggingOut || isBusy} onClick={() => onLogout(offerForget && forgetOrders)}>
        {loggingOut ? "退出中" : "退出"}
      </button>
      {offerForget ? (
        <label className="session-forget" htmlFor={forgetId}>
          <input id={forgetId} type="checkbox" checked={forgetOrders} onChange={(event) => setForgetOrders(event.target.checked)} />
          退出时清除本机的 {recentOrderCount} 条最近订单（订单号、邮箱和状态）
        </label>
      ) : null}
    </section>
  );
}
