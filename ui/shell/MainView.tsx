// The tabbed application. Screens of later features show an empty panel until they exist.
import type { ReactNode, RefObject } from "react";
import type { AuthState } from "../core/authMarkers";
import type { Notice } from "../core/notice";
import { AccountSessionCard } from "./AccountSessionCard";
import { AppShell } from "./AppShell";
import { NoticeBanner } from "./NoticeBanner";
import { appTabs, tabTitle } from "./shellTypes";
import type { AppTab, PendingAuthAction } from "./shellTypes";

export interface MainViewProps {
  activeTab: AppTab;
  authMessage: string;
  authState: AuthState;
  contentRef: RefObject<HTMLElement | null>;
  isBusy: boolean;
  notice: Notice | null;
  pendingAuthAction: PendingAuthAction | null;
  setActiveTab: (tab: AppTab) => void;
  /** For the captcha forms of the exchange and support screens. */
  renderCaptchaInput: (value: string, onChange: (value: string) => void, error?: string) => ReactNode;
  handleLogoutSubmit: () => void;
  onDismissNotice?: () => void;
  onOpenCustomerService?: () => void;
  customerServiceFrame?: ReactNode;
}

// One line that says what the tab will hold, never a blank panel.
const emptyTabLines: Record<AppTab, string> = {
  exchange: "兑换方向、报价和下单表单将显示在这里。",
  orders: "你提交的订单和状态跟踪将显示在这里。",
  account: "账户资料、安全设置和钱包将显示在这里。",
  support: "联系客服、评价和帮助文章将显示在这里。",
};

function EmptyScreen({ tab, label }: { tab: AppTab; label: string }) {
  return (
    <section className="screen-stack" aria-label={label}>
      <div className="plain-panel">
        <p>{emptyTabLines[tab]}</p>
      </div>
    </section>
  );
}

export function MainView(props: MainViewProps) {
  const title = tabTitle(props.activeTab);
  let screen: ReactNode;
  if (props.activeTab === "account") {
    screen = (
      <section className="screen-stack" aria-label={title}>
        <AccountSessionCard
          authState={props.authState}
          authMessage={props.authMessage}
          isBusy={props.isBusy}
          pendingAuthAction={props.pendingAuthAction}
          onLogout={props.handleLogoutSubmit}
        />
      </section>
    );
  } else {
    screen = <EmptyScreen tab={props.activeTab} label={title} />;
  }
  return (
    <AppShell
      tabs={appTabs}
      activeTab={props.activeTab}
      title={title}
      accountLabel={props.authMessage}
      contentRef={props.contentRef}
      frame={props.customerServiceFrame}
      noticeBanner={<NoticeBanner notice={props.notice} onDismiss={props.onDismissNotice} />}
      onTabChange={props.setActiveTab}
      onOpenCustomerService={props.onOpenCustomerService}
    >
      {screen}
    </AppShell>
  );
}
