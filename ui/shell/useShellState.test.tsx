import { act, renderHook } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import type { Notice } from "../core/notice";
import { pageRestartedNotice } from "../core/pageRestart";
import { useShellState } from "./useShellState";

describe("leaving a screen", () => {
  const failure: Notice = { tone: "info", text: "网络连接失败，请检查网络后重试。", lasting: true, detail: "Backend request failed" };
  it.each<[string, Notice, boolean]>([
    ["an error", { tone: "error", text: "请先修正高亮字段。", origin: "support-form:contact" }, false],
    ["a failure told as info", failure, false],
    ["a success", { tone: "success", text: "资料已保存。" }, true],
    ["the restart notice", pageRestartedNotice, true],
  ])("%s: kept only when it is not the left screen's failure", (_name, notice, kept) => {
    const { result } = renderHook(() => useShellState());
    const moves: [string, () => void][] = [
      ["tab", () => result.current.selectTab("orders")],
      ["account panel", () => result.current.selectAccountPanel("kyc")],
      ["support panel", () => result.current.selectSupportPanel("review")],
    ];
    for (const [move, go] of moves) {
      act(() => result.current.showNotice(notice));
      act(go);
      expect([move, result.current.notice]).toEqual([move, kept ? notice : null]);
    }
  });

  it("keeps a failure when the same tab is chosen again", () => {
    const { result } = renderHook(() => useShellState());
    act(() => result.current.showNotice(failure));
    act(() => result.current.selectTab("exchange"));
    expect(result.current.notice).toBe(failure);
  });
});
