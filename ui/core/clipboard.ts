// Copying a value to the system clipboard, and the notice that reports the outcome.
import type { Notice } from "./notice";

export type ClipboardWriter = (text: string) => Promise<void>;

const clipboardRefusedText = "当前环境不允许写入剪贴板，请长按文本手动复制。";

function systemWriter(text: string): Promise<void> {
  const clipboard = typeof navigator === "undefined" ? undefined : navigator.clipboard;
  if (!clipboard?.writeText) return Promise.reject(new Error("clipboard unavailable"));
  return clipboard.writeText(text);
}

/** Copies the trimmed text under a label and resolves to the notice to show. */
export async function copyText(text: string, label: string, write: ClipboardWriter = systemWriter): Promise<Notice> {
  const value = text.trim();
  if (value === "") return { tone: "info", text: `${label} 为空，暂无可复制内容。` };
  try {
    await write(value);
    return { tone: "success", text: `${label} 已复制。` };
  } catch {
    return { tone: "error", text: clipboardRefusedText };
  }
}
