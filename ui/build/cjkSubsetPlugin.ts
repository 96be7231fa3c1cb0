// Build step: cuts from Noto Sans SC a small face holding exactly the characters of the built
// page's own texts, so those draw at once from one file, and checks its cmap. Service texts
// with other characters fall through to the full face's unicode-range slices.
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import { convert } from "fontverter";
import subsetFont from "subset-font";
import type { Plugin } from "vite";
import { missingFromFont, pageTextChars } from "./pageText.ts";

const cjkSubsetFamily = "Korvel Han";
const fullFaceFamily = "Noto Sans SC Variable";

const require = createRequire(import.meta.url);
// Two static weights: 500 for body text, 700 for everything bold (the page asks for 600-850).
const weights = [
  { file: "@expo-google-fonts/noto-sans-sc/500Medium/NotoSansSC_500Medium.ttf", weight: 500, range: "100 599" },
  { file: "@expo-google-fonts/noto-sans-sc/700Bold/NotoSansSC_700Bold.ttf", weight: 700, range: "600 900" },
];

export function cjkSubsetPlugin(): Plugin {
  return {
    name: "korvel-cjk-subset",
    apply: "build",
    async generateBundle(_options, bundle) {
      const sources: string[] = [];
      for (const item of Object.values(bundle)) {
        if (item.type === "chunk") sources.push(item.code);
        else if (/\.(html|css)$/.test(item.fileName) && typeof item.source === "string") sources.push(item.source);
      }
      const chars = pageTextChars(sources);
      const text = chars.join("");

      const faces: string[] = [];
      for (const { file, weight, range } of weights) {
        const woff2 = await subsetFont(readFileSync(require.resolve(file)), text, { targetFormat: "woff2" });
        // The check reads the shipped bytes back, not the subsetter's input.
        const missing = missingFromFont(chars, await convert(woff2, "sfnt"));
        if (missing.length > 0) {
          this.error(`the ${weight} subset lacks ${missing.length} page characters: ${missing.join(" ")}`);
        }
        const ref = this.emitFile({ type: "asset", name: `korvel-han-${weight}.woff2`, source: woff2 });
        const name = this.getFileName(ref).split("/").pop()!;
        faces.push(
          `@font-face{font-family:"${cjkSubsetFamily}";font-style:normal;font-weight:${range};` +
            `font-display:block;src:url(./${name}) format("woff2")}`,
        );
      }

      const sheets = Object.values(bundle).filter(
        (item) => item.type === "asset" && item.fileName.endsWith(".css") && String(item.source).includes(fullFaceFamily),
      );
      if (sheets.length === 0) this.error(`no stylesheet declares ${fullFaceFamily} to put the page's CJK face beside`);
      for (const sheet of sheets) {
        if (sheet.type !== "asset") continue;
        // The stylesheet sits beside the emitted fonts under assets/.
        sheet.source = faces.join("") + String(sheet.source);
      }
      this.info?.(`CJK subset: ${chars.length} characters`);
    },
  };
}
