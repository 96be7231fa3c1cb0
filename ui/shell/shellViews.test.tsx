import { act, fireEvent, render, renderHook, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { AuthState } from "../core/authMarkers";
import type { Notice } from "../core/notice";
import { AccountSessionCard } from "./AccountSessionCard";
import { MainView } from "./MainView";
import type { MainViewProps } from "./MainView";
import { FormOutcome, NoticeBanner, NoticeContext } from "../core/NoticeBanner";
import { infoNoticeMs, successNoticeMs } from "../core/notice";
import type { AppTab } from "./shellTypes";
import { useShellState } from "./useShellState";

describe("AccountSessionCard", () => {
  it.each<[AuthState, boolean, string, string, string, boolean, string]>([
    ["authenticated", false, "success", "已登录", "退出", false, "lucide-shield-check"],
    ["authenticated", true, "success", "已登录", "退出", true, "lucide-shield-check"],
    ["loggingOut", false, "neutral", "正在退出", "退出中", true, "spin"],
    ["unknown", false, "guest", "等待确认", "退出", false, "lucide-log-in"],
    ["guest", false, "guest", "未登录", "退出", false, "lucide-log-in"],
  ])("%s (busy %s)", (authState, isBusy, tone, word, label, disabled, icon) => {
    const onLogout = vi.fn();
    const { container } = render(
      <AccountSessionCard
        authState={authState}
        authMessage="当前账户：alice"
        isBusy={isBusy}
        pendingAuthAction={null}
        onLogout={onLogout}
      />,
    );
    expect(container.querySelector("section")?.className).toBe(`account-session ${tone}`);
    expect(screen.getByText(word)).toBeTruthy();
    expect(container.querySelector(".status-icon svg")?.getAttribute("class")).toContain(icon);
    const button = screen.getByRole("button") as HTMLButtonElement;
    expect([button.textContent, button.disabled]).toEqual([label, disabled]);
    fireEvent.click(button);
    expect(onLogout).toHaveBeenCalledTimes(disabled ? 0 : 1);
  });

  it.each<[string, AuthState, number, boolean | null, boolean]>([
    ["no recent orders: no offer", "authenticated", 0, null, false],
    ["orders kept when the offer is left alone", "authenticated", 3, false, false],
    ["orders forgotten when the offer is taken", "authenticated", 3, true, true],
    ["no offer to a guest", "guest", 3, null, false],
  ])("sign-out and recent orders: %s", (_name, authState, count, tick, forget) => {
    const onLogout = vi.fn();
    render(
      <AccountSessionCard
        authState={authState}
        authMessage="m"
        isBusy={false}
        pendingAuthAction={null}
        recentOrderCount={count}
        onLogout={onLogout}
      />,
    );
    const offer = screen.queryByRole("checkbox", { name: `退出时清除本机的 ${count} 条最近订单（订单号、邮箱和状态）` });
    expect(offer !== null).toBe(tick !== null);
    if (offer && tick) fireEvent.click(offer);
    fireEvent.click(screen.getByRole("button", { name: "退出" }));
    expect(onLogout).toHaveBeenCalledWith(forget);
  });

  it("shows where sign-in will continue while an action waits", () => {
    const pending = { label: "同步钱包列表", tab: "account" as const, accountPanel: "wallets" as const };
    const { container, rerender } = render(
      <AccountSessionCard authState="guest" authMessage="m" isBusy={false} pendingAuthAction={pending} onLogout={() => {}} />,
    );
    expect(container.querySelector(".pending-auth-hint")?.textContent).toBe("登录后继续：同步钱包列表");
    rerender(<AccountSessionCard authState="authenticated" authMessage="m" isBusy={false} pendingAuthAction={null} onLogout={() => {}} />);
    expect(container.querySelector(".pending-auth-hint")).toBeNull();
  });
});

describe("NoticeBanner", () => {
  it.each<[Notice, string, string]>([
    [{ tone: "error", text: "余额不足" }, "lucide-triangle-alert", "notice error"],
    [{ tone: "success", text: "已保存" }, "lucide-circle-check", "notice success fading"],
    [{ tone: "info", text: "无法连接" }, "lucide-info", "notice info fading"],
  ])("tone $tone", (notice, icon, className) => {
    const { container } = render(<NoticeBanner notice={notice} />);
    const section = container.querySelector("section") as HTMLElement;
    expect(section.className).toBe(className);
    expect(section.querySelector("svg")?.getAttribute("class")).toContain(icon);
    expect(section.textContent).toBe(notice.text);
  });

  it("renders service text as text, never as markup", () => {
    const { container } = render(<NoticeBanner notice={{ tone: "error", text: '<img src=x onerror="alert(1)">坏' }} />);
    expect(container.querySelector("img")).toBeNull();
    expect(container.textContent).toBe('<img src=x onerror="alert(1)">坏');
  });

  it("draws a replacing notice as a new element, so its fade starts over", () => {
    const { container, rerender } = render(<NoticeBanner notice={{ tone: "success", text: "已保存" }} />);
    const first = container.querySelector("section");
    rerender(<NoticeBanner notice={{ tone: "success", text: "已保存" }} />);
    expect(container.querySelector("section")).not.toBe(first);
  });

  it("renders nothing without a notice", () => {
    const { container } = render(<NoticeBanner notice={null} />);
    expect(container.innerHTML).toBe("");
  });

  it.each<[Notice, string, string]>([
    [{ tone: "success", text: "已保存" }, "status", "polite"],
    [{ tone: "error", text: "余额不足" }, "alert", "assertive"],
    [{ tone: "info", text: "订单结果未知", lasting: true }, "alert", "assertive"],
  ])("announces $text as $1", (notice, role, live) => {
    const { container } = render(<NoticeBanner notice={notice} />);
    const section = container.querySelector("section")!;
    expect([section.getAttribute("role"), section.getAttribute("aria-live"), section.getAttribute("aria-atomic")]).toEqual([
      role,
      live,
      "true",
    ]);
  });
});

describe("FormOutcome", () => {
  const notice: Notice = { tone: "error", text: "方向暂停", origin: "create-bid" };
  const view = (current: Notice | null, origin: string) =>
    render(
      <NoticeContext.Provider value={current}>
        <FormOutcome origin={origin} />
      </NoticeContext.Provider>,
    ).container;

  it("repeats the notice its own form gave under the button, without a second announcement", () => {
    const outcome = view(notice, "create-bid").querySelector("section")!;
    expect([outcome.className, outcome.textContent, outcome.getAttribute("role"), outcome.getAttribute("aria-live")]).toEqual([
      "form-outcome error",
      "方向暂停",
      null,
      null,
    ]);
  });

  it.each<[string, Notice | null]>([
    ["another form's notice", { ...notice, origin: "order-lookup" }],
    ["a notice of no form", { tone: "error", text: "方向暂停" }],
    ["no notice", null],
  ])("shows nothing for %s", (_name, current) => {
    expect(view(current, "create-bid").innerHTML).toBe("");
  });
});

describe("notice lifetime", () => {
  afterEach(() => {
    vi.useRealTimers();
  });

  it.each<[string, Notice, number | null]>([
    ["a success stays long enough to be noticed, then fades", { tone: "success", text: "订单已提交" }, successNoticeMs],
    ["a passing info line fades sooner", { tone: "info", text: "已重置本地登录状态。" }, infoNoticeMs],
    ["an error stays until dismissed or replaced", { tone: "error", text: "注册失败" }, null],
    [
      "a failure with details to read stays",
      { tone: "info", text: "网络连接失败，请检查网络后重试。", detail: "Backend request failed" },
      null,
    ],
    ["a failure told as info stays", { tone: "info", text: "后端请求失败：HTTP 500", lasting: true }, null],
  ])("%s", (_name, notice, lifetime) => {
    vi.useFakeTimers();
    const { result } = renderHook(() => useShellState());
    act(() => result.current.showNotice(notice));
    act(() => vi.advanceTimersByTime((lifetime ?? 60_000) - 1));
    expect(result.current.notice).toBe(notice);
    act(() => vi.advanceTimersByTime(1));
    expect(result.current.notice).toBe(lifetime === null ? notice : null);
  });

  it("a replaced notice's timer leaves its successor alone", () => {
    vi.useFakeTimers();
    const { result } = renderHook(() => useShellState());
    const first: Notice = { tone: "success", text: "已保存" };
    const second: Notice = { tone: "success", text: "已回到：同步钱包列表" };
    act(() => result.current.showNotice(first));
    act(() => vi.advanceTimersByTime(successNoticeMs - 100));
    act(() => result.current.showNotice(second));
    act(() => vi.advanceTimersByTime(200));
    expect(result.current.notice).toBe(second);
  });
});

describe("empty tabs", () => {
  it.each<[AppTab, string]>([
    ["exchange", "兑换方向、报价和下单表单将显示在这里。"],
    ["orders", "你提交的订单和状态跟踪将显示在这里。"],
    ["support", "联系客服、评价和帮助文章将显示在这里。"],
  ])("the %s tab says what will be there", (tab, line) => {
    const props: MainViewProps = {
      activeTab: tab,
      authMessage: "当前账户：alice",
      authState: "authenticated",
      contentRef: { current: null },
      isBusy: false,
      notice: null,
      pendingAuthAction: null,
      setActiveTab: () => {},
      renderCaptchaInput: () => null,
      handleLogoutSubmit: () => {},
    };
    const { container } = render(<MainView {...props} />);
    expect(container.querySelector(".plain-panel")?.textContent).toBe(line);
  });
});
