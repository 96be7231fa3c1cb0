import { describe, expect, it, vi } from "vitest";
import { copyText } from "./clipboard";
import type { Notice } from "./notice";

describe("copyText", () => {
  it.each<[string, string, boolean, Notice, string[]]>([
    ["copies the trimmed text", "  abc123 \n", true, { tone: "success", text: "订单 Hash 已复制。" }, ["abc123"]],
    ["blank text is not written", "   ", true, { tone: "info", text: "订单 Hash 为空，暂无可复制内容。" }, []],
    ["a refused write", "abc", false, { tone: "error", text: "当前环境不允许写入剪贴板，请长按文本手动复制。" }, ["abc"]],
  ])("%s", async (_name, text, allowed, notice, written) => {
    const write = vi.fn(async (_text: string) => {
      if (!allowed) throw new DOMException("denied", "NotAllowedError");
    });
    expect(await copyText(text, "订单 Hash", write)).toEqual(notice);
    expect(write.mock.calls.map(([value]) => value)).toEqual(written);
  });

  it("without a clipboard the default writer reports the refusal", async () => {
    expect((await copyText("x", "值")).tone).toBe("error");
  });
});
