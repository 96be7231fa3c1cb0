import { LoaderCircle, LogIn, ShieldCheck } from "lucide-react";
import type { AuthState } from "../core/authMarkers";
import type { PendingAuthAction } from "./shellTypes";

export interface AccountSessionCardProps {
  authState: AuthState;
  authMessage: string;
  isBusy: boolean;
  pendingAuthAction: PendingAuthAction | null;
  onLogout: () => void;
}

const stateWords: Record<AuthState, string> = {
  authenticated: "已登录",
  loggingOut: "正在退出",
  unknown: "等待确认",
  guest: "未登录",
};

export function AccountSessionCard(props: AccountSessionCardProps) {
  const { authState, authMessage, isBusy, pendingAuthAction, onLogout } = props;
  const loggingOut = authState === "loggingOut";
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
      <button type="button" className="ghost-button" disabled={loggingOut || isBusy} onClick={onLogout}>
        {loggingOut ? "退出中" : "退出"}
      </button>
    </section>
  );
}
