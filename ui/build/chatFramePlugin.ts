// Build step: writes the live-chat frame's document and script beside the page. They are served
// from the frame's own origin (the host's internal chat origin, or a second loopback origin in
// the end-to-end run), never as part of the page's origin.
import type { Plugin } from "vite";
import { buildChatFrameDocument, buildChatFrameScript, chatFrameScriptName } from "../shell/chatFrame.ts";

export function chatFramePlugin(widgetUrl: string, frameUrl: string): Plugin {
  const documentName = new URL(frameUrl).pathname.split("/").pop() || "chat-frame.html";
  return {
    name: "korvel-chat-frame",
    apply: "build",
    generateBundle() {
      this.emitFile({ type: "asset", fileName: documentName, source: buildChatFrameDocument() });
      this.emitFile({ type: "asset", fileName: chatFrameScriptName, source: buildChatFrameScript(widgetUrl) });
    },
  };
}
