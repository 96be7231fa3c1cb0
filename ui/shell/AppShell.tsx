import { ClipboardList, Headphones, House, LifeBuoy, User } from "lucide-react";
import type { ComponentType, ReactNode, Ref } from "react";
import type { AppTab, AppTabInfo } from "./shellTypes";

const tabIcons: Record<AppTab, ComponentType<{ size?: number; "aria-hidden"?: "true" }>> = {
  exchange: House,
  orders: ClipboardList,
  account: User,
  support: LifeBuoy,
};

export interface AppShellProps {
  tabs: readonly AppTabInfo[];
  activeTab: AppTab;
  title: string;
  accountLabel: string;
  contentRef: Ref<HTMLElement>;
  frame?: ReactNode;
  noticeBanner: ReactNode;
  children: ReactNode;
  onTabChange: (tab: AppTab) => void;
  // Absent until the live chat is wired: the button then stays disabled.
  onOpenCustomerService?: () => void;
}

export function AppShell(props: AppShellProps) {
  return (
    <main className="app-shell">
      {props.frame}
      <section className="topbar" aria-label="账户状态">
        <div>
          <p className="eyebrow">Korvel</p>
          <h1>{props.title}</h1>
        </div>
        <div className="topbar-actions">
          <span className="account-pill">{props.accountLabel}</span>
          <button type="button" className="support-button" disabled={!props.onOpenCustomerService} onClick={props.onOpenCustomerService}>
            <Headphones size={17} aria-hidden="true" />
            在线客服
          </button>
        </div>
      </section>
      <section className="app-content" ref={props.contentRef}>
        {props.noticeBanner}
        {props.children}
      </section>
      <nav className="bottom-nav" aria-label="主导航">
        {props.tabs.map((tab) => {
          const Icon = tabIcons[tab.key];
          return (
            <button
              key={tab.key}
              type="button"
              className={tab.key === props.activeTab ? "active" : undefined}
              aria-current={tab.key === props.activeTab ? "page" : undefined}
              onClick={() => props.onTabChange(tab.key)}
            >
              <Icon size={19} aria-hidden="true" />
              <span>{tab.label}</span>
            </button>
          );
        })}
      </nav>
    </main>
  );
}
