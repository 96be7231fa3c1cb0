import { ClipboardList, Headphones, House, LifeBuoy, User } from "lucide-react";
import { memo } from "react";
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

interface TopBarProps {
  title: string;
  accountLabel: string;
  onOpenCustomerService?: () => void;
}

// The bars are memoised: the content under them re-renders with every answer (a polled order's
// update time), the bars only when what they show changes.
const TopBar = memo(function TopBar({ title, accountLabel, onOpenCustomerService }: TopBarProps) {
  return (
    <section className="topbar" aria-label="账户状态">
      <div>
        <p className="eyebrow">Korvel</p>
        <h1>{title}</h1>
      </div>
      <div className="topbar-actions">
        <span className="account-pill">{accountLabel}</span>
        <button type="button" className="support-button" disabled={!onOpenCustomerService} onClick={onOpenCustomerService}>
          <Headphones size={17} aria-hidden="true" />
          在线客服
        </button>
      </div>
    </section>
  );
});

interface BottomNavProps {
  tabs: readonly AppTabInfo[];
  activeTab: AppTab;
  onTabChange: (tab: AppTab) => void;
}

const BottomNav = memo(function BottomNav({ tabs, activeTab, onTabChange }: BottomNavProps) {
  return (
    <nav className="bottom-nav" aria-label="主导航">
      {tabs.map((tab) => {
        const Icon = tabIcons[tab.key];
        return (
          <button
            key={tab.key}
            type="button"
            className={tab.key === activeTab ? "active" : undefined}
            aria-current={tab.key === activeTab ? "page" : undefined}
            onClick={() => onTabChange(tab.key)}
          >
            <Icon size={19} aria-hidden="true" />
            <span>{tab.label}</span>
          </button>
        );
      })}
    </nav>
  );
});

export function AppShell(props: AppShellProps) {
  return (
    <main className="app-shell">
      {props.frame}
      <TopBar title={props.title} accountLabel={props.accountLabel} onOpenCustomerService={props.onOpenCustomerService} />
      <section className="app-content" ref={props.contentRef}>
        {props.noticeBanner}
        {props.children}
      </section>
      <BottomNav tabs={props.tabs} activeTab={props.activeTab} onTabChange={props.onTabChange} />
    </main>
  );
}
