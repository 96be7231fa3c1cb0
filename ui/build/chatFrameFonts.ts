// The chat frame's stylesheet: the page's Chinese @font-face rules, lifted out of the page's
// bundled CSS with their font URLs rewritten from the CSS file's folder to the build's root,
// where the chat origin serves them beside the frame's document.
import { chatFaceFamilies } from "../shell/chatFrame.ts";

const fontFaceRule = /@font-face\s*\{[^}]*\}/g;
const familyOf = (rule: string) => /font-family:\s*(["']?)([^;"'}]+)\1/.exec(rule)?.[2]?.trim() ?? "";
const cssUrl = /url\(\s*(["']?)([^)"']+)\1\s*\)/g;
const hasScheme = (ref: string) => /^[a-z][a-z0-9+.-]*:/i.test(ref);

/** A build-relative path for a URL written in the CSS file at `cssFile`; null for one with a scheme or outside the build. */
function fromRoot(ref: string, cssFile: string): string | null {
  if (hasScheme(ref) || ref.startsWith("/")) return null;
  const base = "http://build.invalid/";
  const resolved = new URL(ref, base + cssFile);
  if (!resolved.href.startsWith(base)) return null;
  return decodeURIComponent(resolved.pathname.slice(1));
}

/** The rules of `families` found in `css` (the file at `cssFile`), their font files named from the build's root. */
export function chatFrameFontSheet(
  css: string,
  cssFile: string,
  families: readonly string[] = chatFaceFamilies,
): { sheet: string; files: string[]; families: string[] } {
  const rules: string[] = [];
  const files = new Set<string>();
  const found = new Set<string>();
  for (const rule of css.match(fontFaceRule) ?? []) {
    const family = familyOf(rule);
    if (!families.includes(family)) continue;
    found.add(family);
    rules.push(
      rule.replace(cssUrl, (whole, _quote: string, ref: string) => {
        if (ref.startsWith("data:")) return whole;
        const path = fromRoot(ref, cssFile);
        if (path === null) throw new Error(`the ${family} face in ${cssFile} names a font outside the build: ${ref}`);
        files.add(path);
        return `url(${path})`;
      }),
    );
  }
  return { sheet: rules.join("\n") + (rules.length ? "\n" : ""), files: [...files], families: [...found] };
}

/** The font files a frame stylesheet names, as the chat origin serves them: its plain build-relative url()s. */
export function chatFrameFontFiles(sheet: string): string[] {
  const files = new Set<string>();
  for (const [, , ref] of sheet.matchAll(cssUrl)) {
    if (!hasScheme(ref!) && !ref!.startsWith("/") && !ref!.includes("..")) files.add(ref!);
  }
  return [...files];
}
