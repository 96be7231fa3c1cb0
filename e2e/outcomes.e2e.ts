// End to end: what the user sees when something does not go to plan. Captcha images that cannot
// load; a refused order with its notice in view; an accepted answer that carries no order; a
// create that times out (the service makes the order anyway); a lookup that fails beside a
// tracked order; and the service stopped and started again while an order is tracked.
import assert from "node:assert/strict";
import { test } from "node:test";
import type { Locator, Page } from "playwright-core";
import { demoLogin, demoPassword, waitFor } from "./harness";
import type { Harness } from "./harness";
import { createPath, orderEmail, orderSteps, recentOrdersKey } from "./orderSteps";
import { listBackendUrls, takeScreenshots, usePageSession } from "./pageSession";

let harness: Harness;
let page: Page;
let tracked: { id: number; hash: string };

// Orders move on every 20 s, and the status page asks for a poll every 10 s.
usePageSession((session) => ({ harness, page } = session), { serviceArgs: ["--review-delay", "20000"] });

const { captchaAnswer, tab, banner, statusTitle, statusLine, trackedHash, serviceCreates, fault, fillOrderForm, submitOrder } = orderSteps(
  () => ({ harness, page }),
);
const email = orderEmail;
const screenshots = (name: string, focus?: string) => takeScreenshots(harness, page, `outcomes-${name}`, focus ? { focus } : {});
const createButton = () => page.getByRole("button", { name: "创建兑换订单" });
const createOutcome = () => page.locator(".exchange-workspace .form-outcome");
const refreshCalls = () => listBackendUrls(harness).filter((url) => url.startsWith("/premium_site_action-refresh_status_bids.html")).length;

/** Whether the element's box meets the window's (the user can see it without scrolling). */
async function inViewport(locator: Locator): Promise<boolean> {
  const box = await locator.boundingBox();
  const size = page.viewportSize()!;
  return box !== null && box.y < size.height && box.y + box.height > 0 && box.x < size.width && box.x + box.width > 0;
}

test("captcha images that cannot load say so in place of the equation; refresh brings new ones", async () => {
  await page.goto(harness.pageUrl);
  await page.locator('img[alt="验证码左侧数字"]').waitFor();
  await fault({ path: "/wp-content/plugins/captcha/img/*", kind: "oversize", times: "8" });
  await page.locator(".captcha-panel").getByRole("button", { name: "刷新" }).click();
  const equation = page.locator(".captcha-equation");
  await equation.getByText("图片加载失败").waitFor();
  assert.equal(await equation.locator("img").count(), 0, "no broken pictures");
  assert.equal(await page.locator(".captcha-panel").getByRole("button", { name: "刷新" }).isEnabled(), true);
  await screenshots("captcha-failed", ".captcha-panel");
  await harness.service.call("faults", "DELETE");
  await page.locator(".captcha-panel").getByRole("button", { name: "刷新" }).click();
  await page.locator('img[alt="验证码左侧数字"]').waitFor();
});

test("sign in; a refused order's notice is in view at 420x820 and beside the create button", async () => {
  await page.getByLabel("账号或邮箱").fill(demoLogin);
  await page.getByLabel("密码", { exact: true }).fill(demoPassword);
  await page.getByLabel("验证码答案").fill(await captchaAnswer());
  await page.locator("button.primary-action").click();
  await page.locator(".dynamic-field").first().waitFor();
  // The account centre reads its page once; the outage later must not lose it.
  await tab("账户").click();
  await page.locator(".form-card > .status-strip").getByText("资料已同步").waitFor();
  await tab("兑换").click();
  await page.locator(".dynamic-field").first().waitFor();

  await fillOrderForm();
  await fault({
    path: createPath,
    kind: "status",
    status: "200",
    body: JSON.stringify({ status: "error", status_text: "方向暂停" }),
    times: "1",
  });
  await submitOrder();
  await banner().getByText("方向暂停").waitFor();
  assert.ok(await inViewport(banner()), "the banner is in view after the create button was pressed");
  assert.ok(await inViewport(createOutcome().getByText("方向暂停")), "the outcome is under the create button too");
  await screenshots("refused");
});

test("create an order to track", async () => {
  await submitOrder();
  await page.getByRole("region", { name: "订单", exact: true }).waitFor();
  await waitFor(async () => (await statusTitle().textContent()) === "等待付款", "the new order's status");
  const stored = JSON.parse((await page.evaluate((key) => localStorage.getItem(key), recentOrdersKey))!) as { exchangeId: string }[];
  tracked = { id: Number(stored[0]!.exchangeId), hash: await trackedHash() };
  await banner().getByText(`订单 #${tracked.id} 已创建`, { exact: false }).waitFor();
  assert.ok(await inViewport(banner()), "the success is in view on the orders tab");
});

test("an accepted answer without an order is no success: nothing remembered changes and the form locks", async () => {
  // The order stays as it is meanwhile: polling would move its status on, not the create.
  await harness.service.call(`orders/advance?hash=${tracked.hash}&to=new`, "POST");
  const before = await page.evaluate((key) => localStorage.getItem(key), recentOrdersKey);
  await tab("兑换").click();
  await fault({ path: createPath, kind: "status", status: "200", body: JSON.stringify({ status: "success" }), times: "1" });
  await submitOrder();
  await createOutcome().getByText("没有返回订单信息").waitFor();
  assert.equal(await page.getByRole("region", { name: "兑换", exact: true }).count(), 1, "stays on the exchange tab");
  assert.equal(await createButton().isDisabled(), true);
  assert.equal(await page.evaluate((key) => localStorage.getItem(key), recentOrdersKey), before);
  await tab("订单").click();
  assert.equal(await trackedHash(), tracked.hash);
  assert.equal(await page.locator(".recent-order-item").count(), 1);
  // Nothing was made this time: the user says so and the form opens again.
  await tab("兑换").click();
  await page.getByRole("button", { name: "确认新建订单" }).click();
  assert.equal(await createButton().isEnabled(), true);
});

test("a create that times out locks the form; the order it made is found by a lookup, which unlocks it", async () => {
  const creates = await serviceCreates();
  await fault({ path: createPath, kind: "delay", delayMs: "33000", times: "1" });
  await submitOrder();
  await createOutcome().getByText("订单结果未知").waitFor({ timeout: 40_000 });
  const lock = page.getByRole("region", { name: "订单结果未知" });
  assert.ok(await inViewport(createOutcome()), "the unknown outcome is in view where the user pressed");
  assert.ok(await inViewport(banner()), "and in the banner");
  assert.doesNotMatch((await banner().textContent()) ?? "", /重试/);
  assert.match((await lock.textContent()) ?? "", new RegExp(email.replace(/\./g, "\\.")));
  assert.equal(await createButton().isDisabled(), true);
  await screenshots("unknown-outcome", ".create-lock");
  // The service makes the order once its delay is over; the page sends nothing more.
  await waitFor(async () => (await serviceCreates()) === creates + 1, "the delayed create to reach the service", 10_000);
  await page.waitForTimeout(4_000);
  assert.equal(await serviceCreates(), creates + 1, "no second create");

  await lock.getByRole("button", { name: "去查询订单" }).click();
  await page.getByRole("region", { name: "订单", exact: true }).waitFor();
  assert.equal(await page.getByPlaceholder("订单邮箱").inputValue(), email);
  await page.getByPlaceholder("输入订单号").fill(String(tracked.id + 1));
  await page.getByRole("button", { name: "查询订单状态" }).click();
  await banner()
    .getByText(`已找到订单 #${tracked.id + 1}`)
    .waitFor();
  tracked = { id: tracked.id + 1, hash: await trackedHash() };
  await tab("兑换").click();
  assert.equal(await createButton().isEnabled(), true, "checked: the form is open again");
  assert.equal(await page.getByRole("region", { name: "订单结果未知" }).count(), 0);
});

test("a failed lookup shows at the lookup form; the tracked order's card and polling go on", async () => {
  await tab("订单").click();
  const title = await statusTitle().textContent();
  await page.getByPlaceholder("输入订单号").fill("1");
  await page.getByRole("button", { name: "查询订单状态" }).click();
  const lookupForm = page.getByRole("region", { name: "订单查询" });
  await lookupForm.locator(".form-outcome").getByText("未找到该订单，请检查订单号和邮箱。").waitFor();
  assert.equal(await statusTitle().textContent(), title);
  assert.equal(await trackedHash(), tracked.hash);
  assert.match((await statusLine().textContent()) ?? "", /^自动轮询中/);
  const polls = refreshCalls();
  await waitFor(() => refreshCalls() > polls, "polling to go on", 15_000);
  await screenshots("lookup-failed");
});

test("the service stopped for a minute: one calm state, slower tries, typed text kept, back by itself", async () => {
  await harness.service.call(`orders/advance?hash=${tracked.hash}&to=new`, "POST");
  await page.getByPlaceholder("输入订单号").fill("42");
  // The lookup's refusal stays until dismissed; the outage must not bring a notice of its own.
  if ((await banner().count()) > 0) await banner().getByRole("button", { name: "关闭提示" }).click();
  const lastUpdate = page.locator(".order-status-card .rate-grid > div").nth(2).locator("b");
  await harness.serviceProcess.stop();
  const stoppedAt = refreshCalls();
  await statusLine().getByText("无法连接服务").waitFor({ timeout: 20_000 });
  await page.locator(".order-connection").waitFor();
  const offlineSince = await lastUpdate.textContent();
  await screenshots("offline", ".order-overview-band");
  await page.waitForTimeout(60_000);
  const tries = refreshCalls() - stoppedAt;
  // At the page's 10 s period a minute holds 6 tries or more; waiting longer each time makes fewer.
  assert.ok(tries >= 2 && tries <= 4, `tries while the service was away: ${tries}`);
  assert.equal(await banner().count(), 0, "no notice per try");
  assert.equal(await lastUpdate.textContent(), offlineSince, "the last status is kept");

  await harness.serviceProcess.start();
  await page.locator(".order-connection").waitFor({ state: "detached", timeout: 40_000 });
  assert.doesNotMatch((await statusLine().textContent()) ?? "", /无法连接服务/);
  assert.notEqual(await lastUpdate.textContent(), offlineSince, "a fresh status");
  assert.equal(await page.getByPlaceholder("输入订单号").inputValue(), "42");
  assert.equal(await trackedHash(), tracked.hash);
  assert.equal(await banner().count(), 0);
  // Still signed in, and the account centre still holds its page.
  await tab("账户").click();
  await page.locator(".form-card > .status-strip").getByText("资料已同步").waitFor();
});
