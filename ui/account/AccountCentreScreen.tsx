// The account tab: the session card, the strip of four panel tabs and the open panel.
import { ShieldCheck } from "lucide-react";
import type { ReactNode } from "react";
import type { SyncState } from "../core/messages";
import type { AccountPanelKey } from "./accountTypes";
import { KycPanel } from "./KycPanel";
import { ProfilePanel } from "./ProfilePanel";
import { SecurityPanel } from "./SecurityPanel";
import type { AccountFeatures } from "./useAccountFeatures";
import { WalletsPanel } from "./WalletsPanel";

const accountPanels: readonly [AccountPanelKey, string][] = [
  ["profile", "资料"],
  ["security", "安全"],
  ["wallets", "钱包"],
  ["kyc", "KYC"],
];

export interface AccountCentreScreenProps {
  features: AccountFeatures;
  accountPanel: AccountPanelKey;
  setAccountPanel: (panel: AccountPanelKey) => void;
  isBusy: boolean;
  accountSyncState: SyncState;
  accountSyncMessage: string;
  onSyncAccountPage: () => void;
  /** The shell's sign-in state card. */
  sessionCard: ReactNode;
}

export function AccountCentreScreen(props: AccountCentreScreenProps) {
  const { features, accountPanel, isBusy } = props;
  let panel: ReactNode;
  switch (accountPanel) {
    case "security":
      panel = (
        <SecurityPanel
          security={features.security}
          isBusy={isBusy}
          pendingConfirm={features.pendingConfirm}
          setPendingConfirm={features.setPendingConfirm}
        />
      );
      break;
    case "wallets":
      panel = <WalletsPanel wallet={features.wallet} walletFilter={features.walletFilter} setWalletFilter={features.setWalletFilter} />;
      break;
    case "kyc":
      panel = <KycPanel kyc={features.kyc} />;
      break;
    default:
      panel = (
        <ProfilePanel
          profile={features.profile}
          accountSyncState={props.accountSyncState}
          accountSyncMessage={props.accountSyncMessage}
          onSync={props.onSyncAccountPage}
          isBusy={isBusy}
          pendingConfirm={features.pendingConfirm}
          setPendingConfirm={features.setPendingConfirm}
        />
      );
  }
  return (
    <section className="screen-stack" aria-label="账户中心">
      <section className="hero-card compact">
        <div>
          <p className="eyebrow">Account</p>
          <h2>账户中心</h2>
        </div>
        <ShieldCheck size={24} aria-hidden="true" />
      </section>
      {props.sessionCard}
      <section className="panel-tabs" aria-label="账户面板">
        {accountPanels.map(([key, label]) => (
          <button
            key={key}
            type="button"
            className={accountPanel === key ? "active" : undefined}
            aria-pressed={accountPanel === key}
            onClick={() => props.setAccountPanel(key)}
          >
            {label}
          </button>
        ))}
      </section>
      {panel}
    </section>
  );
}
