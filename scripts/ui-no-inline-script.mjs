// Fails when a built HTML page holds an inline script or event-handler attribute: the host's
// policy (script-src without 'unsafe-inline') would block it and the page would not run.
import { readdirSync, readFileSync, statSync } from "node:fs";
import { join, resolve } from "node:path";

const dist = resolve(process.argv[2] ?? "ui/dist");

function htmlFiles(dir) {
  return readdirSync(dir).flatMap((name) => {
    const path = join(dir, name);
    if (statSync(path).isDirectory()) return htmlFiles(path);
    return path.endsWith(".html") ? [path] : [];
  });
}

const problems = [];
for (const path of htmlFiles(dist)) {
  const html = readFileSync(path, "utf8");
  for (const [, attributes, body] of html.matchAll(/<script\b([^>]*)>([\s\S]*?)<\/script\s*>/gi)) {
    const external = /\ssrc\s*=/i.test(attributes);
    const data = /\stype\s*=\s*["']?application\/(ld\+)?json/i.test(attributes);
    if (!external && !data && body.trim() !== "") problems.push(`${path}: inline <script${attributes}>`);
  }
  for (const [attribute] of html.matchAll(/\son[a-z]+\s*=/gi)) problems.push(`${path}: event handler attribute${attribute}`);
  if (/javascript:/i.test(html)) problems.push(`${path}: javascript: address`);
}
if (problems.length > 0) {
  console.error(problems.join("\n"));
  process.exit(1);
}
console.log(`ui-no-inline-script: ${dist} has no inline script`);
