// Prints the built page's JS and CSS sizes, minified and brotli-compressed, against the goals,
// and what the bundled fonts add to the package (already compressed, so counted as they are).
import { readdirSync, readFileSync, statSync } from "node:fs";
import { join, extname, resolve } from "node:path";
import { brotliCompressSync, constants } from "node:zlib";

const dist = resolve(process.argv[2] ?? "ui/dist");
const goals = { jsMin: 300 * 1024, totalBrotli: 90 * 1024, cjkFonts: 5 * 1024 * 1024 };

function files(dir) {
  return readdirSync(dir).flatMap((name) => {
    const path = join(dir, name);
    return statSync(path).isDirectory() ? files(path) : [path];
  });
}

const totals = { ".js": { min: 0, br: 0, count: 0 }, ".css": { min: 0, br: 0, count: 0 } };
const fonts = { all: 0, cjk: 0, count: 0, declarations: 0 };
const cjkFaceRule = /@font-face\{[^}]*font-family:\s*["']?(Korvel Han|Noto Sans SC Variable)["']?[^}]*\}/g;
for (const path of files(dist)) {
  if ([".woff2", ".woff"].includes(extname(path))) {
    const size = statSync(path).size;
    fonts.all += size;
    fonts.count += 1;
    if (/(korvel-han|noto-sans-sc)/.test(path)) fonts.cjk += size;
    continue;
  }
  const total = totals[extname(path)];
  if (!total) continue;
  let bytes = readFileSync(path);
  if (extname(path) === ".css") {
    // The CJK faces' declarations (a hundred unicode ranges) count with the fonts they name.
    const text = bytes.toString("utf8");
    const declarations = text.match(cjkFaceRule) ?? [];
    fonts.declarations += declarations.reduce((sum, rule) => sum + Buffer.byteLength(rule), 0);
    bytes = Buffer.from(text.replace(cjkFaceRule, ""));
  }
  total.min += bytes.length;
  total.br += brotliCompressSync(bytes, { params: { [constants.BROTLI_PARAM_QUALITY]: 11 } }).length;
  total.count += 1;
}
if (totals[".js"].count === 0) {
  console.error(`ui-size: no built script under ${dist}`);
  process.exit(1);
}

const kb = (n) => `${(n / 1024).toFixed(1)} KB`;
const mb = (n) => `${(n / 1024 / 1024).toFixed(2)} MB`;
const js = totals[".js"];
const css = totals[".css"];
const brotli = js.br + css.br;
console.log(`page size (${dist})`);
console.log(`  JS   ${kb(js.min).padStart(9)} minified  ${kb(js.br).padStart(8)} brotli  (${js.count} files)`);
console.log(`  CSS  ${kb(css.min).padStart(9)} minified  ${kb(css.br).padStart(8)} brotli  (${css.count} files)`);
console.log(`  all  ${kb(js.min + css.min).padStart(9)} minified  ${kb(brotli).padStart(8)} brotli`);
console.log(
  `  goal JS <= ${kb(goals.jsMin)} minified: ${js.min <= goals.jsMin ? "met" : "MISSED"}; ` +
    `all <= ${kb(goals.totalBrotli)} brotli: ${brotli <= goals.totalBrotli ? "met" : "MISSED"}`,
);
console.log(
  `  fonts ${mb(fonts.all)} (${fonts.count} files), of which CJK ${mb(fonts.cjk)} ` +
    `+ ${kb(fonts.declarations)} of @font-face rules (not counted in CSS above)`,
);
console.log(`  goal CJK fonts <= ${mb(goals.cjkFonts)}: ${fonts.cjk + fonts.declarations <= goals.cjkFonts ? "met" : "MISSED"}`);
