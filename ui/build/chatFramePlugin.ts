// Build step: writes the live-chat frame's document and script beside the page, and its
// stylesheet of the page's Chinese faces. They are served from the frame's own origin (the
// host's internal chat origin, or a second loopback origin in the end-to-end run), never as
// part of the page's origin; the stylesheet's font files are the page's own, in assets/.
import type { Plugin } from "vite";
import {
  buildChatFrameDocument,
  buildChatFrameScript,
  chatFaceFamilies,
  chatFrameFontsName,
  chatFrameScriptName,
} from "../shell/chatFrame.ts";
import { chatFrameFontSheet } from "./chatFrameFonts.ts";

export function chatFramePlugin(widgetUrl: string, frameUrl: string): Plugin {
  const documentName = new URL(frameUrl).pathname.split("/").pop() || "chat-frame.html";
  return {
    name: "korvel-chat-frame",
    apply: "build",
    // After the CJK subset step has put its faces into the page's stylesheet.
    generateBundle(_options, bundle) {
      const sheets: string[] = [];
      const found = new Set<string>();
      for (const item of Object.values(bundle)) {
        if (item.type !== "asset" || !item.fileName.endsWith(".css")) continue;
        const faces = chatFrameFontSheet(String(item.source), item.fileName);
        if (faces.sheet) sheets.push(faces.sheet);
        for (const family of faces.families) found.add(family);
      }
      const missing = chatFaceFamilies.filter((family) => !found.has(family));
      if (missing.length > 0) this.error(`the page's stylesheets declare no ${missing.join(" or ")} face for the chat frame`);
      this.emitFile({ type: "asset", fileName: documentName, source: buildChatFrameDocument() });
      this.emitFile({ type: "asset", fileName: chatFrameScriptName, source: buildChatFrameScript(widgetUrl) });
      this.emitFile({ type: "asset", fileName: chatFrameFontsName, source: sheets.join("") });
    },
  };
}
