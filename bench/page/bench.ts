// Large answers in the page, in Chromium at 420 x 820: a wallets page with 500 rows, a feed of
// 200 recent orders and a directions table with 400 directions. Prints the scraping time and
// the first render of each beside the 100 ms goal, and whether the screen scrolls to its last row.
import { createServer } from "node:http";
import type { AddressInfo } from "node:net";
import { readFile } from "node:fs/promises";
import { extname, join, resolve } from "node:path";
import { chromium } from "playwright-core";
import { build } from "vite";
import type { CaseFigures } from "./largeAnswers";

const root = resolve(import.meta.dirname, "../..");
const out = join(root, "build/page-bench");
const goalMs = 100;
const types: Record<string, string> = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css", ".woff2": "font/woff2" };

await build({ configFile: join(root, "bench/page/vite.config.ts"), logLevel: "error" });
const server = createServer((req, res) => {
  const path = new URL(req.url ?? "/", "http://localhost").pathname;
  const file = path === "/" ? "index.html" : path;
  readFile(join(out, file)).then(
    (data) => {
      res.writeHead(200, { "content-type": types[extname(file)] ?? "application/octet-stream" });
      res.end(data);
    },
    () => {
      res.writeHead(404);
      res.end();
    },
  );
});
await new Promise<void>((done) => server.listen(0, "127.0.0.1", done));
const browser = await chromium.launch({
  executablePath: process.env.KORVEL_CHROMIUM ?? "/usr/bin/chromium",
  args: ["--no-sandbox", "--disable-gpu", "--no-first-run"],
});
try {
  console.log("large answers in the page (Chromium, 420 x 820; first run, then the median of 9 for scraping)");
  const ms = (value: number) => `${value.toFixed(1).padStart(6)} ms`;
  const verdict = (value: number) => (value <= goalMs ? "within" : "OVER");
  for (const [name, what] of [
    ["wallets", "wallets page, 500 rows"],
    ["orders", "recent orders, 200 entries"],
    ["directions", "directions table, 400 directions"],
  ] as const) {
    // A fresh page per case: nothing cached from the one before.
    const page = await browser.newPage({ viewport: { width: 420, height: 820 } });
    await page.goto(`http://127.0.0.1:${(server.address() as AddressInfo).port}/`);
    await page.waitForFunction(() => "runLargeAnswer" in window);
    const f = await page.evaluate(
      (n) => (window as unknown as { runLargeAnswer(n: string): Promise<CaseFigures> }).runLargeAnswer(n),
      name,
    );
    console.log(`  ${what}`);
    console.log(
      `    scraping ${f.scraped} items       ${ms(f.scrapeFirstMs)} (median ${ms(f.scrapeMedianMs)})   goal <= ${goalMs} ms: ${verdict(f.scrapeFirstMs)}`,
    );
    console.log(
      `    first render (commit)     ${ms(f.renderMs)}   painted ${ms(f.paintedMs)}   goal <= ${goalMs} ms: ${verdict(f.paintedMs)}`,
    );
    console.log(
      `    ${f.rows} rows on screen; scrolls: ${f.scrollable ? "yes" : "NO"}, last row reached: ${f.lastRowReached ? "yes" : "NO"}, longest frame while scrolling ${ms(f.longestFrameMs)}`,
    );
    await page.close();
  }
} finally {
  await browser.close();
  server.close();
}
