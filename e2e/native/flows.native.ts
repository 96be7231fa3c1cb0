// End to end in the native program: Korvel driven through WebKitWebDriver against the local
// exchange service in test mode. One user's runs in order: first start, sign-in, restart,
// sign-out, with the native window's screenshots (no character drawn as a box) and the data
// folder's mode checked.
import assert from "node:assert/strict";
import { chmodSync, existsSync, readFileSync, statSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { assertNoBoxes, boxCheckAsyncScript } from "../boxCheck";
import type { BoxCheckResult } from "../boxCheck";
import { demoLogin, demoPassword, waitFor } from "../harness";
import { controlProbeScript, offPalette } from "./controlColours";
import type { ControlProbe } from "./controlColours";
import { captchaDigitsShown, serviceCaptchaAnswer, startNativeHarness } from "./nativeHarness";
import { decodePng } from "./png";
import type { NativeHarness } from "./nativeHarness";
import type { Session } from "./webdriver";

const guestMarker = "korvel.guestSession.v1";
const signedInMarker = "korvel.authenticatedSession.v1";
const sizes = [
  { width: 360, height: 640 },
  { width: 420, height: 820 },
  { width: 1280, height: 900 },
];
const slow = 30_000;

let harness: NativeHarness;
let app: Session;

before(async () => {
  // Orders move on every 20 s, so the tracked one is still under way when the service goes away.
  harness = await startNativeHarness({ serviceArgs: ["--review-delay", "20000"] });
  console.log(`native screenshots: ${harness.screenshotDir}`);
});

after(async () => {
  await harness?.close();
});

const mode = (path: string) => statSync(path).mode & 0o777;

async function shown(css: string, what: string, timeoutMs = slow): Promise<string> {
  let found: string | null = null;
  await waitFor(async () => (found = await app.find(css)) !== null, what, timeoutMs);
  return found!;
}

async function storage(key: string): Promise<string | null> {
  return app.execute<string | null>("return localStorage.getItem(arguments[0]);", key);
}

async function captchaShown(): Promise<void> {
  await captchaDigitsShown(app, slow);
}

// The newest action call the service received names the visit whose captcha the page shows.
async function captchaAnswer(): Promise<string> {
  await captchaShown();
  return serviceCaptchaAnswer(harness.service);
}

function pngSize(png: Buffer): { width: number; height: number } {
  assert.equal(png.subarray(1, 4).toString("latin1"), "PNG", "the driver answers a PNG");
  return { width: png.readUInt32BE(16), height: png.readUInt32BE(20) };
}

async function screenshots(name: string): Promise<void> {
  for (const size of sizes) {
    await app.setWindowSize(size.width, size.height);
    await waitFor(async () => {
      const inner = await app.execute<number[]>("return [innerWidth, innerHeight];");
      return inner[0] === size.width && inner[1] === size.height;
    }, `the window at ${size.width}x${size.height}`);
    // Two frames after the resize the view has painted its new layout.
    await app.executeAsync(
      "const done = arguments[arguments.length - 1]; requestAnimationFrame(() => requestAnimationFrame(() => done(true)));",
    );
    await new Promise((r) => setTimeout(r, 500));
    const png = await app.screenshot();
    assert.deepEqual(pngSize(png), size, "the screenshot covers the whole view");
    writeFileSync(join(harness.screenshotDir, `${name}-${size.width}x${size.height}.png`), png);
    assertNoBoxes(await app.executeAsync<BoxCheckResult>(boxCheckAsyncScript()), `${name} at ${size.width}x${size.height}`);
  }
  await app.setWindowSize(sizes[1]!.width, sizes[1]!.height);
}

/**
 * A picture at 420x820 with `css` scrolled into view, checked for boxes and for controls that
 * keep the toolkit's own look instead of the design's palette.
 */
async function controlsPictured(name: string, css: string): Promise<void> {
  const size = sizes[1]!;
  await app.setWindowSize(size.width, size.height);
  const target = await shown(css, name);
  await app.execute("arguments[0].scrollIntoView({ block: 'center' });", { "element-6066-11e4-a52e-4f735466cecf": target });
  await app.executeAsync(
    "const done = arguments[arguments.length - 1]; requestAnimationFrame(() => requestAnimationFrame(() => done(true)));",
  );
  await new Promise((r) => setTimeout(r, 500));
  const probes = await app.execute<ControlProbe[]>(controlProbeScript);
  const scale = await app.execute<number>("return devicePixelRatio;");
  const png = await app.screenshot();
  writeFileSync(join(harness.screenshotDir, `${name}-${size.width}x${size.height}.png`), png);
  const pixels = decodePng(png);
  // The page's own background in the top left corner: the decoder reads the picture right.
  assert.ok(Math.max(...pixels.at(2, 2)) < 60, `${name}: the page background reads dark, got ${pixels.at(2, 2).join(",")}`);
  assert.ok(
    probes.some((probe) => probe.kind !== "scrollbar"),
    `${name}: no control in view to check`,
  );
  assert.deepEqual(offPalette(pixels, probes, scale), [], `${name}: controls outside the design's palette`);
  assertNoBoxes(await app.executeAsync<BoxCheckResult>(boxCheckAsyncScript()), `${name} at ${size.width}x${size.height}`);
}

async function openTab(label: string): Promise<void> {
  let button: string | null = null;
  await waitFor(
    async () => (button = await app.findXPath(`//nav[@aria-label="主导航"]//button[normalize-space(.)="${label}"]`)) !== null,
    `the ${label} tab`,
  );
  await app.click(button!);
}

async function signedIn(): Promise<void> {
  await shown(".account-pill", "the signed-in application");
  assert.equal(await app.execute<string>('return document.querySelector(".account-pill").textContent;'), `当前账户：${demoLogin}`);
}

test("first start with a fresh home: guest, the captcha digits, an owner-only data folder", async () => {
  assert.equal(existsSync(harness.dataDir), false);
  app = await harness.startApp();
  await captchaShown();
  assert.equal(await storage(guestMarker), "1");
  assert.equal(await app.find(".account-pill"), null);
  // Created before the web view stored anything, and owner-only.
  assert.equal(mode(harness.dataDir), 0o700);
  assert.ok(existsSync(join(harness.dataDir, "webview")), "the web view keeps its storage inside the data folder");
  await screenshots("sign-in");
});

test("sign-in with the demo account opens the application", async () => {
  await app.type(await shown('input[autocomplete="username"]:enabled', "the account field"), demoLogin);
  await app.type(await shown('input[autocomplete="current-password"]:enabled', "the password field"), demoPassword);
  await app.type(await shown('input[aria-label="验证码答案"]:enabled', "the captcha field"), await captchaAnswer());
  await app.click(await shown("button.primary-action", "the submit button"));
  await signedIn();
  assert.equal(await storage(signedInMarker), "1");
  assert.ok(readFileSync(join(harness.dataDir, "zentiro-cookies.txt"), "utf8").length > 0, "the cookie file holds the session");
  await screenshots("shell");
});

test("a restart keeps the sign-in (cookie file), and a loosened data folder is tightened", async () => {
  await harness.stopApp(app);
  chmodSync(harness.dataDir, 0o755);
  app = await harness.startApp();
  await signedIn();
  assert.equal(mode(harness.dataDir), 0o700);
});

test("every tab, the order form, an account panel and a support form draw their controls in the palette", async () => {
  await openTab("兑换");
  await controlsPictured("exchange", ".hero-card");
  // The order form of the default direction, with its payment-method select, and its rules box
  // ticked and not.
  await controlsPictured("order-form", ".dynamic-field select");
  await app.click(await shown('.form-card input[type="checkbox"]', "the rules box"));
  await controlsPictured("order-form-ticked", '.form-card input[type="checkbox"]');
  await app.click(await shown(".hero-card .small-chip", "the direction chip"));
  await controlsPictured("direction-sheet", ".direction-search input");
  await app.click(await shown(".sheet-title .ghost-button", "the sheet's close button"));

  await openTab("订单");
  await controlsPictured("orders", '.form-card input[type="email"]');
  await openTab("账户");
  await controlsPictured("account-profile", '.form-card [name="last_name"]');
  await app.click(await shown(".panel-tabs button:nth-child(2)", "the security panel"));
  await controlsPictured("account-security", ".switch-line input");
  await openTab("支持");
  await controlsPictured("support-contact", ".support-tabs");
  await app.click(await shown(".support-tabs button:nth-child(4)", "the payout form"));
  await controlsPictured("support-payout", ".form-card select");
});

test("a tracked order outlives the service going away for a minute: calm state, then back by itself", async () => {
  await openTab("兑换");
  const field = (name: string) => shown(`.dynamic-field [name="${name}"]`, `the order field ${name}`);
  await app.type(await field("account1"), "13800138000");
  await app.type(await field("cf1"), "张三");
  await app.type(await field("account2"), "TQ7eJ2m3yXH8sZ1p9cVbN4kLr6wFdA5gUt");
  await app.type(await field("cf6"), "demo@zentiro.localhost");
  await field("check_rule");
  // The box is drawn by the style sheet over the input; a script click ticks it either way (the
  // palette check above may have ticked it already).
  await app.execute("const box = document.querySelector('.dynamic-field [name=\"check_rule\"]'); if (!box.checked) box.click();");
  await app.type(await shown('input[aria-label="验证码答案"]:enabled', "the captcha field"), await captchaAnswer());
  let create: string | null = null;
  await waitFor(async () => (create = await app.findXPath('//button[normalize-space(.)="创建兑换订单"]')) !== null, "the create button");
  await app.click(create!);
  await shown(".order-status-card.waiting", "the tracked order");
  await app.type(await shown('input[placeholder="输入订单号"]', "the lookup field"), "42");

  await harness.serviceProcess.stop();
  await shown(".order-connection", "the unreachable service on the order card", slow);
  await new Promise((r) => setTimeout(r, 60_000));
  assert.equal(await app.find(".app-content > .notice"), null, "no notice per try");
  await harness.serviceProcess.start();
  await waitFor(async () => (await app.find(".order-connection")) === null, "polling to pick up by itself", 45_000);
  assert.equal(await app.execute<string>("return document.querySelector('input[placeholder=\"输入订单号\"]').value;"), "42");
  await signedIn();
});

test("sign-out returns to the guest sign-in page", async () => {
  await openTab("账户");
  await app.click(await shown(".account-session button", "the sign-out button"));
  await waitFor(async () => (await storage(guestMarker)) === "1", "the guest marker", slow);
  assert.equal(await storage(signedInMarker), null);
  await captchaShown();
  assert.equal(await app.find(".account-pill"), null);
  const logout = (await harness.service.call("requests?path=/premium_site_action-logout.html")) as { requests: unknown[] };
  assert.equal(logout.requests.length, 1, "the sign-out reached the service once");
});

test("a start without the automation flag refuses the driver", async () => {
  await harness.stopApp(app);
  const refused = await harness.startWithoutFlag();
  // The program never opens the session: the driver waits on it until the request is dropped.
  assert.ok(refused, "a normal start must not be driven");
});
