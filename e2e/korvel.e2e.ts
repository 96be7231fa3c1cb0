// End to end: the built page in Chromium, its host calls through the bridge server, the local
// exchange service in test mode behind it. The scenarios run in order on one browser profile
// and one host cookie jar, as one user's day with the app would.
import assert from "node:assert/strict";
import { test } from "node:test";
import type { Page } from "playwright-core";
import { demoLogin, demoPassword, screenshotSizes, waitFor } from "./harness";
import type { Harness } from "./harness";
import { listBackendUrls, readCaptchaAnswer, takeScreenshots, usePageSession, waitForCaptcha } from "./pageSession";

const guestMarker = "korvel.guestSession.v1";
const signedInMarker = "korvel.authenticatedSession.v1";

let harness: Harness;
let page: Page;
const pageRequests: string[] = [];

usePageSession((session) => ({ harness, page } = session), {
  onContext: (context) => context.on("request", (request) => pageRequests.push(request.url())),
});

const backendUrls = () => listBackendUrls(harness);
const captchaShown = () => waitForCaptcha(page, { refreshReady: true });
const captchaAnswer = () => readCaptchaAnswer(harness, page, { refreshReady: true });

async function storage(key: string): Promise<string | null> {
  return page.evaluate((name) => localStorage.getItem(name), key);
}

const authStatus = () => page.locator(".auth-status");
const submit = () => page.locator("button.primary-action");
const mainNav = () => page.getByRole("navigation", { name: "主导航" });

const screenshots = (name: string) => takeScreenshots(harness, page, name);

async function signInForm(logmail: string, pass: string, number: string): Promise<void> {
  await page.getByLabel("账号或邮箱").fill(logmail);
  await page.getByLabel("密码", { exact: true }).fill(pass);
  await page.getByLabel("验证码答案").fill(number);
  await submit().click();
}

test("first start with an empty jar: guest, captcha digits delivered by the host", async () => {
  await page.goto(harness.pageUrl);
  await authStatus().getByText("欢迎使用Korvel，请登录或注册。").waitFor();
  assert.match((await authStatus().getAttribute("class")) ?? "", /\bguest\b/);
  await captchaShown();
  assert.equal(await storage(guestMarker), "1");
  // A focused field shows the 1px cyan ring once its transition has run.
  await page.getByLabel("账号或邮箱").focus();
  await page.waitForFunction(() => getComputedStyle(document.activeElement!).boxShadow.startsWith("rgb(0, 240, 255) 0px 0px 0px 1px"));
  assert.ok(!backendUrls().some((url) => url.startsWith("/zh/account/")), "the account page must not be read");
  const assets = harness.server.calls.filter((call) => call.cmd === "fetch_remote_asset");
  assert.ok(assets.length >= 1 && assets.every((call) => call.ok), "captcha images come through fetch_remote_asset");
  await screenshots("sign-in");
});

test("a wrong captcha is refused with the service's message", async () => {
  const wrong = String(Number(await captchaAnswer()) + 1);
  await signInForm(demoLogin, demoPassword, wrong);
  await authStatus().getByText("验证码不正确。").waitFor();
  // The refusal brought a new captcha: the old answer and its error are gone.
  await waitFor(async () => (await page.getByLabel("验证码答案").inputValue()) === "", "the old captcha answer to be cleared");
  assert.equal(await mainNav().count(), 0);
  // The light error tint of the base layer shows over the dark theme.
  await submit().click();
  await page.locator(".captcha-panel .field-error").getByText("请填写验证码。").waitFor();
  const tint = await page
    .locator(".captcha-panel input.input-error")
    .evaluate((input) => [getComputedStyle(input).backgroundColor, getComputedStyle(input).color]);
  assert.deepEqual(tint, ["rgb(255, 247, 243)", "rgb(143, 46, 27)"]);
});

test("the service's message is shown as plain text, never as markup", async () => {
  await signInForm(demoLogin, "not-the-password", await captchaAnswer());
  await authStatus().getByText("错误！ 账号或密码不正确。").waitFor();
  assert.equal(await authStatus().locator("strong").count(), 0);
});

test("sign-in with the seeded account opens the tabbed application", async () => {
  await signInForm(demoLogin, demoPassword, await captchaAnswer());
  await mainNav().waitFor();
  assert.equal(await page.locator(".account-pill").textContent(), `当前账户：${demoLogin}`);
  assert.equal(await page.locator(".topbar h1").textContent(), "兑换");
  assert.equal(await storage(signedInMarker), "1");
  assert.equal(await storage(guestMarker), null);
  // The display face is bundled with the page.
  const loaded = await page.evaluate(() =>
    [...document.fonts].filter((face) => face.status === "loaded").map((face) => face.family.replace(/["']/g, "")),
  );
  assert.ok(loaded.includes("Orbitron") && loaded.includes("Rajdhani"), `loaded faces: ${loaded.join(", ")}`);
  await screenshots("shell");

  // The wide window frames the shell: 1120 wide, the window's height less 48.
  await page.setViewportSize({ width: 1280, height: 900 });
  const frame = await page.locator(".app-shell").boundingBox();
  assert.ok(frame);
  assert.equal(Math.round(frame.width), 1120);
  assert.equal(Math.round(frame.height), 852);
  assert.equal(Math.round(frame.x), 80);
  await page.setViewportSize(screenshotSizes[1]);
});

test("a reload with cookies passes through the check to the signed-in application", async () => {
  // Hold the account page back so the checking state is visible.
  await harness.service.call("faults", "POST", { path: "/zh/account/", kind: "delay", delayMs: "1500", times: "1" });
  await page.reload();
  await page.locator(".auth-shell.is-checking").waitFor();
  await authStatus().getByText("正在确认登录状态，请稍候。").waitFor();
  assert.equal(await page.locator("fieldset.auth-form-fields").isDisabled(), true);
  const dimmed = await submit().evaluate((button) => [getComputedStyle(button).opacity, getComputedStyle(button).cursor]);
  assert.deepEqual(dimmed, ["0.6", "wait"]);
  await mainNav().waitFor();
  assert.equal(await page.locator(".account-pill").textContent(), `当前账户：${demoLogin}`);
});

test("sign-out returns to the guest sign-in page", async () => {
  await page.getByRole("button", { name: "账户" }).click();
  await page.locator(".account-session.success").waitFor();
  await screenshots("account");
  await page.locator(".account-session").getByRole("button", { name: "退出" }).click();
  await authStatus().getByText("已退出登录，可随时重新登录。").waitFor();
  assert.equal(await storage(guestMarker), "1");
  assert.equal(await storage(signedInMarker), null);
  assert.ok(backendUrls().some((url) => url.startsWith("/premium_site_action-logout.html?")));
});

test("registration on a visit that did not start clean resets the host session first", async () => {
  // A reload with the jar's cookies starts a visit that the referral was not recorded on.
  await page.reload();
  await captchaShown();
  // The registration preparation's own reset loses its entry page to a failure, so the
  // submit itself finds the visit unusable and has to reset it.
  await harness.service.call("faults", "POST", { path: "/zh/", kind: "status", status: "500", times: "1" });
  const resetsBefore = harness.server.calls.filter((call) => call.cmd === "reset_backend_session").length;
  await page.locator(".auth-segmented button", { hasText: "注册" }).click();
  await waitFor(async () => ((await harness.service.call("faults")) as { faults: unknown[] }).faults.length === 0, "the entry page fault");

  // A narrow window stacks the two password fields.
  await page.setViewportSize(screenshotSizes[0]);
  const columns = await page.locator(".two-col").evaluate((row) => getComputedStyle(row).gridTemplateColumns.split(" ").length);
  assert.equal(columns, 1);
  await page.setViewportSize(screenshotSizes[1]);

  const login = `e2e_${Date.now().toString(36)}`;
  await page.getByLabel("用户名").fill(login);
  await page.getByLabel("邮箱").fill(`${login}@example.test`);
  await page.getByLabel("密码", { exact: true }).fill("secret-123");
  await page.getByLabel("确认密码").fill("secret-123");
  await page.getByLabel("验证码答案").fill("1");
  await submit().click();

  await page.locator(".captcha-panel .field-error").getByText("验证码已失效，请刷新后重新提交。").waitFor();
  const resets = harness.server.calls.filter((call) => call.cmd === "reset_backend_session").length;
  assert.ok(resets >= resetsBefore + 2, `expected the preparation's and the submit's resets, saw ${resets - resetsBefore}`);
  const sent = (await harness.service.call("requests?path=/premium_site_action-registerform")) as { requests: unknown[] };
  assert.equal(sent.requests.length, 0, "the form must not be sent on the replaced visit");

  await page.getByLabel("验证码答案").fill(await captchaAnswer());
  await submit().click();
  await authStatus().getByText("注册成功！请使用您的账号登录。").waitFor();
  assert.equal(await page.locator(".auth-form-card .notice").count(), 0, "one outcome, in the status line");
  assert.match((await page.locator(".auth-segmented button.active").textContent()) ?? "", /登录/);
  assert.equal(await page.getByLabel("密码", { exact: true }).inputValue(), "");
});

test("password recovery sends the reset mail", async () => {
  await page.locator(".auth-segmented button", { hasText: "找回" }).click();
  await page.getByLabel("邮箱").fill("demo@zentiro.localhost");
  await page.getByLabel("验证码答案").fill(await captchaAnswer());
  await submit().click();
  await waitFor(async () => (await page.getByLabel("验证码答案").inputValue()) === "", "the captcha answer to be cleared");
  const mail = (await harness.service.call("mail?to=demo@zentiro.localhost")) as { mail: unknown[] };
  assert.ok(JSON.stringify(mail.mail).includes("重置密码"), "a reset mail for the account");
  assert.equal(await page.getByLabel("邮箱").inputValue(), "demo@zentiro.localhost");
});

test("the page itself reaches nothing but its own server", async () => {
  const own = new URL(harness.pageUrl).origin;
  const foreign = pageRequests.filter((url) => !url.startsWith(own) && !url.startsWith("data:"));
  assert.deepEqual(foreign, []);
  assert.ok(
    pageRequests.some((url) => url.endsWith(".woff2")),
    "the bundled fonts were loaded",
  );
});
