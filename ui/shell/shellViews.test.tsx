import { fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import type { AuthState } from "../core/authMarkers";
import type { Notice } from "../core/notice";
import { AccountSessionCard } from "./AccountSessionCard";
import { NoticeBanner } from "./NoticeBanner";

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
      <AccountSessionCard authState={authState} authMessage="当前账户：alice" isBusy={isBusy} pendingAuthAction={null} onLogout={onLogout} />,
    );
    expect(container.querySelector("section")?.className).toBe(`account-session ${tone}`);
    expect(screen.getByText(word)).toBeTruthy();
    expect(container.querySelector(".status-icon svg")?.getAttribute("class")).toContain(icon);
    const button = screen.getByRole("button") as HTMLButtonElement;
    expect([button.textContent, button.disabled]).toEqual([label, disabled]);
    fireEvent.click(button);
    expect(onLogout).toHaveBeenCalledTimes(disabled ? 0 : 1);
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
  it.each<[Notice, string]>([
    [{ tone: "error", text: "余额不足" }, "lucide-triangle-alert"],
    [{ tone: "success", text: "已保存" }, "lucide-circle-check"],
    [{ tone: "info", text: "无法连接" }, "lucide-circle-check"],
  ])("tone $tone", (notice, icon) => {
    const { container } = render(<NoticeBanner notice={notice} />);
    const section = container.querySelector("section") as HTMLElement;
    expect(section.className).toBe(`notice ${notice.tone}`);
    expect(section.querySelector("svg")?.getAttribute("class")).toContain(icon);
    expect(section.textContent).toBe(notice.text);
  });

  it("renders service text as text, never as markup", () => {
    const { container } = render(<NoticeBanner notice={{ tone: "error", text: '<img src=x onerror="alert(1)">坏' }} />);
    expect(container.querySelector("img")).toBeNull();
    expect(container.textContent).toBe('<img src=x onerror="alert(1)">坏');
  });

  it("renders nothing without a notice", () => {
    const { container } = render(<NoticeBanner notice={null} />);
    expect(container.innerHTML).toBe("");
  });
});
