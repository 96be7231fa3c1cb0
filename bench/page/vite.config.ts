// The large-answer page: the app's settings, styles and fonts, this folder's entry.
import { fileURLToPath } from "node:url";
import { defineConfig } from "vite";
import page from "../../ui/vite.config";

export default defineConfig({
  ...page,
  root: fileURLToPath(new URL(".", import.meta.url)),
  build: { outDir: fileURLToPath(new URL("../../build/page-bench", import.meta.url)), emptyOutDir: true },
  server: {},
});
