import { ChevronRight, LoaderCircle, ShieldCheck, Wallet } from "lucide-react";
import { StatusIcon, SyncStrip } from "../core/SyncStrip";
import { SelectField, TextField } from "../core/formFields";
import type { WalletController } from "./useWalletController";
import type { WalletFilter } from "./walletsPage";

export interface WalletsPanelProps {
  wallet: WalletController;
  walletFilter: WalletFilter;
  setWalletFilter: (filter: WalletFilter) => void;
}

const filters: [WalletFilter, string][] = [
  ["all", "全部"],
  ["verified", "已验证"],
  ["pending", "待处理"],
];

function VerifyDialog({ wallet }: { wallet: WalletController }) {
  const { walletVerifyDialog: dialog, walletVerifyState: state } = wallet;
  if (!dialog && state !== "loading" && state !== "error") return null;
  const working = state === "loading" || state === "verifying";
  const failed = state === "error" || state === "unsent";
  const titles: Record<typeof state, string> = {
    idle: "等待确认",
    ready: "等待确认",
    loading: "正在读取",
    verifying: "正在提交",
    error: "验证失败",
    unsent: "提交未完成",
  };
  const title = titles[state];
  return (
    <section className="inline-dialog" role="dialog" aria-label="钱包验证">
      <div className="section-title">
        <ShieldCheck size={18} aria-hidden="true" />
        <div>
          <small>Wallet verification</small>
          <strong>{dialog?.title || "验证钱包"}</strong>
        </div>
      </div>
      <section className={`status-strip ${failed ? "danger" : "success"}`}>
        <StatusIcon working={working} failed={failed} />
        <div>
          <strong>{title}</strong>
          <span>{wallet.walletVerifyMessage || dialog?.resultText || "请确认验证信息"}</span>
        </div>
      </section>
      {dialog?.message ? <p className="dialog-message">{dialog.message}</p> : null}
      <div className="dialog-actions">
        <button type="button" className="ghost-button" onClick={wallet.handleCloseWalletVerify}>
          关闭
        </button>
        <button type="button" className="primary-action" disabled={working} onClick={() => void wallet.handleConfirmWalletVerify()}>
          {state === "verifying" ? (
            <LoaderCircle size={17} className="spin" aria-hidden="true" />
          ) : (
            <ShieldCheck size={17} aria-hidden="true" />
          )}
          {dialog?.actionText || "确认验证"}
        </button>
      </div>
    </section>
  );
}

export function WalletsPanel({ wallet, walletFilter, setWalletFilter }: WalletsPanelProps) {
  const { walletStats: stats, walletGroups: groups, walletPage } = wallet;
  const verifyBusy = wallet.walletVerifyState === "loading" || wallet.walletVerifyState === "verifying";
  return (
    <section className="form-card">
      <div className="section-title">
        <Wallet size={18} aria-hidden="true" />
        <div>
          <small>Payment details</small>
          <strong>钱包与收款账号</strong>
        </div>
      </div>
      <SyncStrip
        state={wallet.walletSyncState}
        message={wallet.walletSyncMessage}
        titles={{ loaded: "钱包已同步", loading: "正在同步", idle: "等待同步" }}
        onSync={() => void wallet.handleRefreshWalletsPage()}
      />
      <section className="wallet-summary" aria-label="钱包状态概览">
        <div>
          <span>全部账号</span>
          <strong>{stats.total}</strong>
        </div>
        <div>
          <span>已验证</span>
          <strong>{stats.verified}</strong>
        </div>
        <div>
          <span>待处理</span>
          <strong>{stats.pending}</strong>
        </div>
      </section>
      <section className="wallet-filter" aria-label="钱包筛选">
        {filters.map(([key, label]) => (
          <button
            key={key}
            type="button"
            className={walletFilter === key ? "active" : undefined}
            aria-pressed={walletFilter === key}
            onClick={() => setWalletFilter(key)}
          >
            {label}
          </button>
        ))}
      </section>
      <div className="wallet-list">
        {groups.length ? (
          groups.map((group) => (
            <section key={group.paymentSystem} className="wallet-group">
              <div className="wallet-group-head">
                <div>
                  <small>Payment system</small>
                  <strong>{group.paymentSystem}</strong>
                </div>
                <em>
                  {group.verified}/{group.total} 已验证
                </em>
              </div>
              <div className="wallet-group-list">
                {group.wallets.map((entry, index) => (
                  <button
                    key={`${entry.id ?? "row"}-${index}`}
                    type="button"
                    className={`wallet-row ${entry.verified ? "verified" : "pending"}`}
                    disabled={verifyBusy}
                    onClick={() => void wallet.handleOpenWalletVerify(entry.id)}
                  >
                    <span className="wallet-status-dot" aria-hidden="true" />
                    <div>
                      <strong>{entry.account || "未显示账号"}</strong>
                      <small>{entry.verified ? "已验证" : entry.actionText || "待确认"}</small>
                    </div>
                    <ChevronRight size={16} aria-hidden="true" />
                  </button>
                ))}
              </div>
            </section>
          ))
        ) : (
          <div className="plain-panel compact-empty">{walletPage.wallets.length ? "当前筛选下没有钱包账号。" : walletPage.emptyText}</div>
        )}
      </div>
      <VerifyDialog wallet={wallet} />
      <div className="field-group">
        <p className="field-group-title">添加收款账号</p>
        <SelectField
          name="currency_id"
          label="支付系统"
          value={wallet.walletForm.currency_id}
          options={[{ value: "", label: "请选择" }, ...walletPage.options]}
          error={wallet.walletErrors.currency_id}
          onChange={(value) => wallet.updateWalletField("currency_id", value)}
        />
        <TextField
          name="account"
          label="账号"
          placeholder="输入对应支付系统账号"
          value={wallet.walletForm.account}
          error={wallet.walletErrors.account}
          onChange={(value) => wallet.updateWalletField("account", value)}
        />
      </div>
      <button type="button" className="primary-action" disabled={wallet.isWalletSaving} onClick={() => void wallet.handleSaveWallet()}>
        {wallet.isWalletSaving ? <LoaderCircle size={17} className="spin" aria-hidden="true" /> : null}
        添加钱包账号
      </button>
    </section>
  );
}
