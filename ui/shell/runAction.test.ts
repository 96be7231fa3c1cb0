import { describe, expect, it, vi } from "vitest";
import { BackendUnavailableError } from "../core/bridge";
import type { Notice } from "../core/notice";
import { createRunAction } from "./runAction";

function harness() {
  const events: string[] = [];
  const notices: Notice[] = [];
  const applyCaptchaResponse = vi.fn();
  const runAction = createRunAction({
    setIsBusy: (busy) => events.push(`busy:${busy}`),
    clearNotice: () => events.push("clear"),
    showNotice: (notice) => {
      events.push("notice");
      notices.push(notice);
    },
    applyCaptchaResponse,
  });
  return { runAction, events, notices, applyCaptchaResponse };
}

describe("runAction", () => {
  it.each([
    ["a refusal shows the service's text", { status: "error", status_text: "余额不足" }, "error", "余额不足"],
    ["a success without text uses the fallback", { status: "success", status_text: "" }, "success", "已保存"],
    ["any status but error counts as success", { status: "ok", status_text: "完成" }, "success", "完成"],
    ["a refusal without text uses the fallback", { status: "error" }, "error", "已保存"],
  ])("%s", async (_name, answer, tone, text) => {
    const h = harness();
    const result = await h.runAction(async () => answer, "已保存");
    expect(result).toBe(answer);
    expect(h.applyCaptchaResponse).toHaveBeenCalledWith(answer);
    expect(h.notices).toEqual([{ tone, text }]);
    expect(h.events).toEqual(["busy:true", "clear", "notice", "busy:false"]);
  });

  it.each([
    ["an error object", new Error("后端请求失败：HTTP 502"), "后端请求失败：HTTP 502"],
    ["no host", new BackendUnavailableError(), "当前环境暂不能发送真实请求，请在客户端中操作。"],
    ["a thrown non-error", 42, "操作失败，请稍后重试。"],
  ])("a thrown failure (%s) resolves to nothing with an info notice", async (_name, thrown, text) => {
    const h = harness();
    const result = await h.runAction<{ status: string }>(() => Promise.reject(thrown), "已保存");
    expect(result).toBeUndefined();
    expect(h.applyCaptchaResponse).not.toHaveBeenCalled();
    expect(h.notices).toEqual([{ tone: "info", text, lasting: true }]);
    expect(h.events.at(-1)).toBe("busy:false");
  });

  it("keeps the busy flag on until the operation settles", async () => {
    const h = harness();
    let finish!: (value: { status: string }) => void;
    const pending = h.runAction(() => new Promise<{ status: string }>((resolve) => (finish = resolve)), "好");
    await Promise.resolve();
    expect(h.events).toEqual(["busy:true", "clear"]);
    finish({ status: "success" });
    await pending;
    expect(h.events.at(-1)).toBe("busy:false");
  });
});
