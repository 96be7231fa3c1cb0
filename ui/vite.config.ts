import { readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { resolve } from "node:path";
import react from "@vitejs/plugin-react";
import { defineConfig } from "vitest/config";
import { chatFramePlugin } from "./build/chatFramePlugin.ts";
import { cjkSubsetPlugin } from "./build/cjkSubsetPlugin.ts";

const root = fileURLToPath(new URL(".", import.meta.url));
// The same settings file the host build reads; KORVEL_SETTINGS_FILE picks another one.
const settingsFile = process.env.KORVEL_SETTINGS_FILE ?? resolve(root, "../config/service.json");
const settings = JSON.parse(readFileSync(settingsFile, "utf8"));
// The host serves the chat frame's files under an origin of its own (see host/shell).
const chatFrameUrl: string = settings.chatFrameUrl ?? "korvel://chat/chat-frame.html";

export default defineConfig({
  root,
  base: "./",
  plugins: [react(), cjkSubsetPlugin(), chatFramePlugin(settings.chatWidgetUrl, chatFrameUrl)],
  define: {
    __KORVEL_SETTINGS__: JSON.stringify({
      origin: settings.origin,
      bareDomain: settings.bareDomain,
      wwwHost: settings.wwwHost,
      referral: settings.referral,
      chatWidgetUrl: settings.chatWidgetUrl,
      chatFrameUrl,
    }),
  },
  server: { port: 1420, strictPort: true },
  build: { outDir: resolve(root, "dist"), emptyOutDir: true },
  test: {
    environment: "jsdom",
    include: ["**/*.test.{ts,tsx}"],
    setupFiles: [resolve(root, "test-setup.ts")],
    testTimeout: 20000,
  },
});
