// The tabbed application. Screens of later features show an empty panel until they exist.
import type { ReactNode, RefObject } from "react";
import { AccountCentreScreen } from "../account";
import type { AccountCentreScreenProps } from "../account/AccountCentreScreen";
import type { AuthState } from "../core/authMarkers";
import type { Notice } from "../core/notice";
import { OrdersScreen } from "../exchange/OrdersScreen";
import { QuickExchangeScreen } from "../exchange/QuickExchangeScreen";
import type { ExchangeController } from "../exchange/useExchangeController";
import type { OrdersController } from "../exchange/useOrdersController";
import { SupportScreen } from "../support/SupportScreen";
import type { SupportScreenProps } from "../support/SupportScreen";
import { AccountSessionCard } from "./AccountSessionCard";
import { AppShell } from "./AppShell";
import { NoticeBanner, NoticeContext } from "../core/NoticeBanner";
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
  exchange?: ExchangeController;
  orders?: OrdersController;
  handleReserveCurrentDirection?: () => void;
  onDismissNotice?: () => void;
  onOpenCustomerService?: () => void;
  customerServiceFrame?: ReactNode;
  /** The support hub; without it the support tab shows an empty panel. */
  support?: Omit<SupportScreenProps, "isBusy" | "renderCaptchaInput">;
  /** The account centre; without it the account tab shows the session card alone. */
  account?: Omit<AccountCentreScreenProps, "sessionCard" | "isBusy">;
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
    const sessionCard = (
      <AccountSessionCard
        authState={props.authState}
        authMessage={props.authMessage}
        isBusy={props.isBusy}
        pendingAuthAction={props.pendingAuthAction}
        onLogout={props.handleLogoutSubmit}
      />
    );
    screen = props.account ? (
      <AccountCentreScreen {...props.account} isBusy={props.isBusy} sessionCard={sessionCard} />
    ) : (
      <section className="screen-stack" aria-label={title}>
        {sessionCard}
      </section>
    );
  } else if (props.activeTab === "exchange" && props.exchange) {
    screen = (
      <QuickExchangeScreen
        exchange={props.exchange}
        isBusy={props.isBusy}
        renderCaptchaInput={props.renderCaptchaInput}
        onReserveCurrentDirection={props.handleReserveCurrentDirection}
      />
    );
  } else if (props.activeTab === "orders" && props.orders) {
    const question = props.exchange?.lockQuestion;
    const answer = props.exchange?.answerLockQuestion;
    screen = (
      <OrdersScreen
        isBusy={props.isBusy}
        orders={props.orders}
        lockQuestion={question && answer ? { exchangeId: question.exchangeId, onAnswer: answer } : null}
      />
    );
  } else if (props.activeTab === "support" && props.support) {
    screen = <SupportScreen {...props.support} isBusy={props.isBusy} renderCaptchaInput={props.renderCaptchaInput} />;
  } else {
    screen = <EmptyScreen tab={props.activeTab} label={title} />;
  }
  return (
    <NoticeContext.Provider value={props.notice}>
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
    </NoticeContext.Provider>
  );
}
