// Prints the built page's JS and CSS sizes, minified and brotli-compressed, against the goals.
import { readdirSync, readFileSync, statSync } from "node:fs";
import { join, extname, resolve } from "node:path";
import { brotliCompressSync, constants } from "node:zlib";

const dist = resolve(process.argv[2] ?? "ui/dist");
const goals = { jsMin: 300 * 1024, totalBrotli: 90 * 1024 };

function files(dir) {
  return readdirSync(dir).flatMap((name) => {
    const path = join(dir, name);
    return statSync(path).isDirectory() ? files(path) : [path];
  });
}

const totals = { ".js": { min: 0, br: 0, count: 0 }, ".css": { min: 0, br: 0, count: 0 } };
for (const path of files(dist)) {
  const total = totals[extname(path)];
  if (!total) continue;
  const bytes = readFileSync(path);
  total.min += bytes.length;
  total.br += brotliCompressSync(bytes, { params: { [constants.BROTLI_PARAM_QUALITY]: 11 } }).length;
  total.count += 1;
}
if (totals[".js"].count === 0) {
  console.error(`ui-size: no built script under ${dist}`);
  process.exit(1);
}

const kb = (n) => `${(n / 1024).toFixed(1)} KB`;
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
