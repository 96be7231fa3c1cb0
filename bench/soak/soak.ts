// Soak run of the native program: signed in against the local service with an order tracked
// (not finished), the window visible for the first half of the run and minimised for the second.
// Prints per interval the CPU seconds and PSS of the program and each of its engine processes,
// the service requests by action and the cookie-file writes, each beside its goal.
//   node --import tsx bench/soak/soak.ts [minutes, default 60] [interval minutes, default 10]
import { execFileSync } from "node:child_process";
import { readdirSync, readFileSync, readlinkSync, statSync, watch, writeFileSync } from "node:fs";
import { join, resolve } from "node:path";
import { demoLogin, demoPassword, holdOrderPending, repoRoot, waitFor } from "../../e2e/harness";
import { captchaDigitsShown, serviceCaptchaAnswer, startNativeHarness } from "../../e2e/native/nativeHarness";
import type { NativeHarness } from "../../e2e/native/nativeHarness";
import type { Session } from "../../e2e/native/webdriver";

const minutes = Number(process.argv[2] ?? 60);
const intervalMinutes = Number(process.argv[3] ?? (minutes >= 20 ? 10 : 1));
const intervals = Math.max(2, Math.round(minutes / intervalMinutes));
const visibleIntervals = Math.ceil(intervals / 2);
const intervalMs = intervalMinutes * 60_000;
// The status page the service is made to answer asks for a refresh every second; the client
// polls every max(5, asked) seconds while visible.
const askedSeconds = 1;
const pollSeconds = Math.max(5, askedSeconds);
const clockTicks = Number(execFileSync("getconf", ["CLK_TCK"]).toString().trim());
const slow = 30_000;
const mib = 1024 * 1024;

interface ProcessSample {
  name: string;
  cpuSeconds: number;
  pssBytes: number;
  /** Private dirty memory: unlike PSS it does not move when other programs map the same libraries. */
  privateBytes: number;
}

function procText(pid: number, file: string): string | null {
  try {
    return readFileSync(`/proc/${pid}/${file}`, "utf8");
  } catch {
    return null;
  }
}

// The program and every process below it (the engine's web and network processes).
function programTree(binary: string): number[] {
  const parents = new Map<number, number>();
  let root = 0;
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    const pid = Number(entry);
    const stat = procText(pid, "stat");
    if (!stat) continue;
    parents.set(pid, Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]));
    try {
      if (readlinkSync(`/proc/${pid}/exe`) === binary) root = pid;
    } catch {
      // not ours to read
    }
  }
  if (!root) throw new Error("the program is not running");
  const tree = [root];
  for (let i = 0; i < tree.length; i++) for (const [pid, parent] of parents) if (parent === tree[i]) tree.push(pid);
  return tree;
}

function sample(pid: number): ProcessSample | null {
  const stat = procText(pid, "stat");
  const rollup = procText(pid, "smaps_rollup");
  if (!stat || !rollup) return null;
  const name = stat.slice(stat.indexOf("(") + 1, stat.lastIndexOf(")"));
  const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
  // utime and stime are fields 14 and 15 of the stat line (11 and 12 after the name).
  const cpuSeconds = (Number(fields[11]) + Number(fields[12])) / clockTicks;
  const kib = (field: string) => Number(new RegExp(`^${field}:\\s+(\\d+) kB`, "m").exec(rollup)?.[1] ?? 0) * 1024;
  return { name, cpuSeconds, pssBytes: kib("Pss"), privateBytes: kib("Private_Dirty") };
}

function sampleTree(binary: string): Map<string, ProcessSample> {
  const out = new Map<string, ProcessSample>();
  for (const pid of programTree(binary)) {
    const s = sample(pid);
    if (!s) continue;
    const key = out.has(s.name) ? `${s.name}#${pid}` : s.name;
    out.set(key, s);
  }
  return out;
}

// Counts replacements of the cookie file (each save renames a new file over it) and which of
// them carried the same text as before.
function watchCookieFile(dataDir: string): { writes: () => number; unchanged: () => number; close: () => void } {
  const file = join(dataDir, "zentiro-cookies.txt");
  const current = () => {
    try {
      return { inode: statSync(file).ino, text: readFileSync(file, "utf8") };
    } catch {
      return { inode: 0, text: "" };
    }
  };
  let last = current();
  let writes = 0;
  let unchanged = 0;
  const watcher = watch(dataDir, (_event, name) => {
    if (name !== "zentiro-cookies.txt") return;
    const now = current();
    if (now.inode === last.inode) return;
    writes++;
    if (now.text === last.text) unchanged++;
    last = now;
  });
  return { writes: () => writes, unchanged: () => unchanged, close: () => watcher.close() };
}

async function requestsByAction(harness: NativeHarness, since: number): Promise<Map<string, number>> {
  const log = (await harness.service.call(`requests?since=${since}`)) as { requests: { url: string }[] };
  const counts = new Map<string, number>();
  for (const { url } of log.requests) {
    const path = new URL(url, "https://x.invalid").pathname;
    const action = /^\/premium_site_action-(.+)\.html$/.exec(path)?.[1] ?? path;
    counts.set(action, (counts.get(action) ?? 0) + 1);
  }
  return counts;
}

let app: Session;

async function shown(css: string, what: string): Promise<string> {
  let found: string | null = null;
  await waitFor(async () => (found = await app.find(css)) !== null, what, slow);
  return found!;
}

async function shownXPath(xpath: string, what: string): Promise<string> {
  let found: string | null = null;
  await waitFor(async () => (found = await app.findXPath(xpath)) !== null, what, slow);
  return found!;
}

async function captchaAnswer(harness: NativeHarness): Promise<string> {
  await captchaDigitsShown(app, slow);
  return serviceCaptchaAnswer(harness.service);
}

const field = (label: string) =>
  `//label[contains(concat(" ", @class, " "), " dynamic-field ")][contains(normalize-space(.), "${label}")]//input`;

async function signInAndTrackAnOrder(harness: NativeHarness): Promise<void> {
  await app.type(await shown('input[autocomplete="username"]:enabled', "the account field"), demoLogin);
  await app.type(await shown('input[autocomplete="current-password"]:enabled', "the password field"), demoPassword);
  await app.type(await shown('input[aria-label="验证码答案"]:enabled', "the captcha field"), await captchaAnswer(harness));
  await app.click(await shown("button.primary-action", "the submit button"));
  await shown(".account-pill", "the signed-in application");

  // The amount field keeps its value through a WebDriver clear: set it the way typing does.
  await shown('input[aria-label="发送金额"]', "the amount field");
  await app.execute(`
    const input = document.querySelector('input[aria-label="发送金额"]');
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(input, "1000");
    input.dispatchEvent(new Event("input", { bubbles: true }));`);
  await app.type(await shownXPath(field("Alipay 付款账号"), "the payer account field"), "13800138000");
  await app.type(await shownXPath(field("付款人实名"), "the payer name field"), "张三");
  await app.type(await shownXPath(field("USDT TRC20 收款地址"), "the address field"), "TQ7eJ2m3yXH8sZ1p9cVbN4kLr6wFdA5gUt");
  await app.type(await shownXPath(field("邮箱"), "the e-mail field"), "demo@zentiro.localhost");
  await app.click(await shownXPath('//label[contains(normalize-space(.), "我已阅读并同意")]//input', "the rules checkbox"));
  await app.type(await shown('input[aria-label="验证码答案"]:enabled', "the captcha field"), await captchaAnswer(harness));
  await app.click(await shownXPath('//button[normalize-space(.)="创建兑换订单"]', "the create button"));
  await shown(".order-status-card .rate-grid .copyable-value b", "the order's status card");
  const hash = (
    await app.execute<string>('return document.querySelector(".order-status-card .rate-grid .copyable-value b").textContent;')
  ).trim();

  // The order's status page stays unfinished and asks for a refresh every second.
  await holdOrderPending(harness.service, hash, askedSeconds, 1_000_000);
  await app.click(await shownXPath('//*[contains(@class, "order-command-row")]//button[normalize-space(.)="刷新"]', "the refresh button"));
  await shownXPath('//*[contains(@class, "order-overview-band")]//*[contains(., "自动轮询中")]', "polling");
}

function minimise(binary: string): void {
  const pid = programTree(binary)[0]!;
  const windows = execFileSync("xdotool", ["search", "--onlyvisible", "--pid", String(pid)])
    .toString()
    .trim()
    .split("\n");
  for (const id of windows) execFileSync("xdotool", ["windowminimize", "--sync", id]);
}

const pad = (text: string | number, width: number) => String(text).padStart(width);
const mibText = (bytes: number) => (bytes / mib).toFixed(1);

async function main(): Promise<void> {
  const build = resolve(repoRoot, process.env.KORVEL_NATIVE_BUILD ?? "build/soak");
  process.env.KORVEL_NATIVE_BUILD = build;
  const binary = join(build, "host/shell/korvel");
  const harness = await startNativeHarness({ serviceArgs: ["--review-delay", String(24 * 3600_000)] });
  let cookies: ReturnType<typeof watchCookieFile> | undefined;
  try {
    app = await harness.startApp();
    try {
      await signInAndTrackAnOrder(harness);
    } catch (error) {
      // What the window showed, for the reader of a run that could not start.
      writeFileSync(join(build, "soak-failure.png"), await app.screenshot());
      const shownText = await app.execute<string>(
        'return [...document.querySelectorAll(".notice-banner, [role=alert], .field-error, .form-error")].map((e) => e.textContent).join(" | ");',
      );
      console.log(`could not sign in and track an order; on screen: ${shownText}; picture: ${join(build, "soak-failure.png")}`);
      throw error;
    }
    cookies = watchCookieFile(harness.dataDir);
    console.log(
      `soak: ${intervals} intervals of ${intervalMinutes} min, window visible for the first ${visibleIntervals}, minimised after;` +
        ` the order asks for ${askedSeconds} s, the client polls every ${pollSeconds} s while visible`,
    );

    // A first look right away, so a run that cannot measure stops now rather than at its end.
    const first = sampleTree(binary);
    console.log(`  processes: ${[...first].map(([name, s]) => `${name} ${mibText(s.pssBytes)} MiB`).join(", ")}`);
    console.log(`  requests so far: ${[...(await requestsByAction(harness, 0))].map(([a, n]) => `${a} ${n}`).join(", ")}`);

    let before = sampleTree(binary);
    let since = Date.now();
    let writesBefore = 0;
    let unchangedBefore = 0;
    const pssAt: number[] = [];
    const privateAt: number[] = [];
    const cpuGoals: boolean[] = [];
    const pollGoals: boolean[] = [];
    for (let i = 0; i < intervals; i++) {
      const visible = i < visibleIntervals;
      if (i === visibleIntervals) {
        minimise(binary);
        await waitFor(async () => (await app.execute<string>("return document.visibilityState;")) === "hidden", "the page hidden");
        before = sampleTree(binary);
        since = Date.now();
      }
      const start = Date.now();
      await new Promise((r) => setTimeout(r, intervalMs));
      const seconds = (Date.now() - start) / 1000;
      const after = sampleTree(binary);
      const requests = await requestsByAction(harness, since);
      since = Date.now();
      const state = await app.execute<string>("return document.visibilityState;");

      console.log(`\n[${pad((i + 1) * intervalMinutes, 3)} min] window ${visible ? "visible" : "minimised"} (page ${state})`);
      let cpu = 0;
      let pss = 0;
      let priv = 0;
      for (const [name, now] of after) {
        const was = before.get(name);
        const used = now.cpuSeconds - (was?.cpuSeconds ?? 0);
        cpu += used;
        pss += now.pssBytes;
        priv += now.privateBytes;
        console.log(
          `  ${name.padEnd(26)} CPU ${pad(used.toFixed(2), 7)} s   PSS ${pad(mibText(now.pssBytes), 6)} MiB   private ${pad(mibText(now.privateBytes), 6)} MiB`,
        );
      }
      const percent = (cpu / seconds) * 100;
      const cpuGoal = visible ? 1 : 0.2;
      cpuGoals.push(percent <= cpuGoal);
      console.log(
        `  all processes              CPU ${pad(cpu.toFixed(2), 7)} s = ${percent.toFixed(3)} % of one core (goal <= ${cpuGoal} %)   PSS ${pad(mibText(pss), 6)} MiB   private ${pad(mibText(priv), 6)} MiB`,
      );
      pssAt.push(pss);
      privateAt.push(priv);
      const polls = requests.get("refresh_status_bids") ?? 0;
      const expected = visible ? Math.round(seconds / pollSeconds) : 0;
      // An interval's edges can fall on either side of a poll.
      pollGoals.push(Math.abs(polls - expected) <= (visible ? 1 : 0));
      console.log(
        `  refresh_status_bids        ${pad(polls, 5)}   (goal ${expected}${visible ? ` ±1 at the edges: one every ${pollSeconds} s` : ": none while hidden"})`,
      );
      const others = [...requests].filter(([action]) => action !== "refresh_status_bids");
      console.log(`  other requests             ${others.length ? others.map(([a, n]) => `${a} ${n}`).join(", ") : "none"}`);
      const writes = cookies.writes() - writesBefore;
      const unchanged = cookies.unchanged() - unchangedBefore;
      writesBefore = cookies.writes();
      unchangedBefore = cookies.unchanged();
      console.log(`  cookie-file writes         ${pad(writes, 5)}   of them with unchanged text ${unchanged} (goal 0)`);
      before = after;
    }

    console.log("\nsummary");
    // Growth is taken from the end of the first ten minutes (or the first interval of a short run).
    const from = Math.min(pssAt.length - 2, Math.max(0, Math.round(10 / intervalMinutes) - 1));
    const hours = ((pssAt.length - 1 - from) * intervalMinutes) / 60;
    const growth = (pssAt[pssAt.length - 1]! - pssAt[from]!) / mib / hours;
    console.log(
      `  PSS growth after ${(from + 1) * intervalMinutes} min    ${growth.toFixed(2)} MiB/h (goal <= 2 MiB/h; ${mibText(pssAt[from]!)} -> ${mibText(pssAt[pssAt.length - 1]!)} MiB)`,
    );
    const privateGrowth = (privateAt[privateAt.length - 1]! - privateAt[from]!) / mib / hours;
    console.log(
      `  private memory growth      ${privateGrowth.toFixed(2)} MiB/h (${mibText(privateAt[from]!)} -> ${mibText(privateAt[privateAt.length - 1]!)} MiB; PSS also moves with other programs' use of the same libraries)`,
    );
    console.log(`  CPU within goal            ${cpuGoals.filter(Boolean).length} of ${cpuGoals.length} intervals`);
    console.log(`  polling within goal        ${pollGoals.filter(Boolean).length} of ${pollGoals.length} intervals`);
    console.log(`  cookie-file writes         ${cookies.writes()}, with unchanged text ${cookies.unchanged()} (goal 0)`);
  } finally {
    cookies?.close();
    await harness.close();
  }
}

await main();
