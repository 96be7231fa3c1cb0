// End to end: exchange and orders. The demo account signs in, picks a direction in the sheet,
// types an amount, creates an order and follows it to completion on the orders tab; refusals
// leave a tracked order alone; an order is looked up by number and e-mail; the recent orders
// survive a reload.
import assert from "node:assert/strict";
import { test } from "node:test";
import type { Page } from "playwright-core";
import { demoLogin, demoPassword, screenshotSizes, waitFor } from "./harness";
import type { Harness } from "./harness";
import { listBackendUrls, readCaptchaAnswer, takeScreenshots, usePageSession } from "./pageSession";

const recentOrdersKey = "zentiro.recentOrders.v1";

let harness: Harness;
let page: Page;
let created: { id: string; hash: string };

// Orders move on by themselves only after 10 s, so each step the test makes is seen first;
// the status page then suggests the 5 s polling floor.
usePageSession((session) => ({ harness, page } = session), { serviceArgs: ["--review-delay", "10000"] });

const backendUrls = () => listBackendUrls(harness);
const actionCalls = (action: string) => backendUrls().filter((url) => url.startsWith(`/premium_site_action-${action}.html`));
const captchaAnswer = () => readCaptchaAnswer(harness, page);
const screenshots = (name: string) => takeScreenshots(harness, page, `exchange-${name}`);

const tab = (name: string) => page.getByRole("navigation", { name: "主导航" }).getByRole("button", { name });
const notice = () => page.locator(".app-content > .notice");
const received = () => page.locator("output[aria-label='预计到账']");
const statusTitle = () => page.locator(".order-status-card .order-overview-band strong");

// Every option row holds its own content (nothing drawn below its bottom edge) and starts
// below the one before it.
function overlappingRows(sheet: Element): string[] {
  const problems: string[] = [];
  const rows = Array.from(sheet.querySelectorAll(".direction-option"));
  rows.forEach((row, n) => {
    const box = row.getBoundingClientRect();
    for (const part of Array.from(row.querySelectorAll("*"))) {
      const inner = part.getBoundingClientRect();
      if (inner.height > 0 && inner.bottom > box.bottom + 0.5)
        problems.push(`row ${n}: "${part.textContent}" spills ${inner.bottom - box.bottom}px`);
    }
    const previous = rows[n - 1]?.getBoundingClientRect();
    if (previous && box.top < previous.bottom) problems.push(`row ${n} starts ${previous.bottom - box.top}px inside row ${n - 1}`);
  });
  return rows.length === 0 ? ["no rows"] : problems;
}

test("sign in with the demo account; the exchange tab shows the service's calculation", async () => {
  await page.goto(harness.pageUrl);
  await page.getByLabel("账号或邮箱").fill(demoLogin);
  await page.getByLabel("密码", { exact: true }).fill(demoPassword);
  await page.getByLabel("验证码答案").fill(await captchaAnswer());
  await page.locator("button.primary-action").click();
  await page.getByRole("region", { name: "兑换", exact: true }).waitFor();
  // The local estimate first, then the service's figure (it adds the signed-in discount).
  await waitFor(async () => (await received().textContent()) === "133.1126 USDT", "the service's figure for 1000 CNY");
  await page.locator(".dynamic-field").first().waitFor();
  await page.locator(".recent-message").getByText("最近成交已同步。").waitFor();
  await screenshots("quick");
});

test("pick a direction in the sheet and type an amount: one calculation for the burst", async () => {
  await page.locator(".hero-card .small-chip").click();
  const sheet = page.getByRole("dialog", { name: "兑换方向" });
  await sheet.waitFor();
  // Another give asset loads its rows through table1_change (crypto rows come under response).
  await sheet.getByRole("group", { name: "发送资产筛选" }).getByRole("button", { name: "Bitcoin BTC" }).click();
  await sheet.locator(".direction-option").first().waitFor();
  assert.ok(actionCalls("table1_change").length >= 1);
  assert.ok((await sheet.locator(".direction-option", { hasText: "Bitcoin BTC" }).count()) > 0);
  await screenshots("sheet");
  for (const size of [screenshotSizes[1], screenshotSizes[2]]) {
    await page.setViewportSize(size);
    assert.deepEqual(await sheet.evaluate(overlappingRows), [], `rows of the sheet at ${size.width}x${size.height}`);
  }
  await sheet.getByRole("group", { name: "发送资产筛选" }).getByRole("button", { name: "Alipay CNY" }).click();
  await sheet.getByPlaceholder("搜索 USDT、BTC、TRC20 或方向 ID").fill("usdc");
  await sheet.locator(".direction-option").filter({ hasText: "USDC ERC20" }).first().click();
  await sheet.waitFor({ state: "detached" });
  assert.equal((await page.locator(".hero-card .small-chip").textContent())?.trim(), "CNY → USDC");

  await page.locator(".dynamic-field", { hasText: "USDC ERC20 收款地址" }).waitFor();
  await page.waitForTimeout(700);
  const before = actionCalls("exchange_calculator").length;
  const amount = page.getByLabel("发送金额");
  await amount.fill("");
  await amount.pressSequentially("500", { delay: 100 });
  await waitFor(async () => (await received().textContent()) === "66.5563 USDC", "the service's figure for 500 CNY");
  await page.waitForTimeout(700);
  const calls = actionCalls("exchange_calculator").slice(before);
  assert.equal(calls.length, 1, `one calculation for the burst, saw ${calls.length}`);
});

test("create an order: the orders tab tracks it and polling follows each status to the end", async () => {
  const field = (label: string) => page.locator(".dynamic-field", { hasText: label }).locator("input");
  await field("Alipay 付款账号").fill("13800138000");
  await field("付款人实名").fill("张三");
  await field("USDC ERC20 收款地址").fill("0x52908400098527886E0F7030069857D2E4169EE7");
  await field("邮箱").fill("demo@zentiro.localhost");
  await page.getByLabel("我已阅读并同意兑换规则和 AML/KYC 政策").check();
  await page.getByLabel("验证码答案").fill(await captchaAnswer());
  await screenshots("order-form");
  await page.getByRole("button", { name: "创建兑换订单" }).click();

  await page.getByRole("region", { name: "订单", exact: true }).waitFor();
  await waitFor(async () => (await statusTitle().textContent()) === "等待付款", "the new order's status");
  const hash = (await page.locator(".order-status-card .rate-grid .copyable-value b").textContent())!.trim();
  const stored = JSON.parse((await page.evaluate((key) => localStorage.getItem(key), recentOrdersKey))!) as {
    exchangeId: string;
    email: string;
    hash: string;
    source: string;
  }[];
  assert.deepEqual([stored[0]!.hash, stored[0]!.email, stored[0]!.source], [hash, "demo@zentiro.localhost", "created"]);
  assert.match(stored[0]!.exchangeId, /^\d+$/);
  created = { id: stored[0]!.exchangeId, hash };
  assert.match((await page.locator(".order-status-card").getAttribute("class")) ?? "", /\bwaiting\b/);
  await page.locator(".payment-detail-card").scrollIntoViewIfNeeded();
  await screenshots("tracked");

  for (const [to, text] of [
    ["paid", "已收到付款"],
    ["processing", "处理中"],
    ["success", "订单已完成"],
  ] as const) {
    await harness.service.call(`orders/advance?hash=${hash}&to=${to}`, "POST");
    await waitFor(async () => (await statusTitle().textContent()) === text, `polling to show ${text}`, 12_000);
  }
  await page.locator(".order-overview-band").getByText("已停止 · 已完成").waitFor();
  const refreshes = actionCalls("refresh_status_bids").length;
  await page.waitForTimeout(6_000);
  assert.equal(actionCalls("refresh_status_bids").length, refreshes, "polling stopped at the finished status");
  await page.locator(".order-status-card").scrollIntoViewIfNeeded();
  await screenshots("finished");
});

test("refused orders stay on the exchange tab and leave the tracked order alone", async () => {
  await tab("兑换").click();
  await page.getByLabel("验证码答案").fill("999");
  await page.getByRole("button", { name: "创建兑换订单" }).click();
  await page.locator(".captcha-panel .field-error").waitFor();
  await notice().getByText("请更正表单中标记的字段后再提交。").waitFor();

  // A refusal that carries neither field errors nor a status text.
  await harness.service.call("faults", "POST", {
    path: "/premium_site_action-create_bid.html",
    kind: "status",
    status: "200",
    body: JSON.stringify({ status: "error" }),
    times: "1",
  });
  await page.getByLabel("验证码答案").fill(await captchaAnswer());
  await page.getByRole("button", { name: "创建兑换订单" }).click();
  await notice().getByText("订单请求被拒绝，请稍后重试。").waitFor();
  assert.equal(await page.getByRole("region", { name: "兑换", exact: true }).count(), 1);
  await tab("订单").click();
  assert.equal(await statusTitle().textContent(), "订单已完成");
  assert.equal((await page.locator(".order-status-card .rate-grid .copyable-value b").textContent())?.trim(), created.hash);
});

test("look an order up by number and e-mail", async () => {
  await page.getByPlaceholder("输入订单号").fill(created.id);
  await page.getByPlaceholder("订单邮箱").fill("demo@zentiro.localhost");
  await page.getByRole("button", { name: "查询订单状态" }).click();
  await notice().getByText(`已找到订单 #${created.id}：订单已完成`).waitFor();
  await page.getByPlaceholder("输入订单号").fill("1");
  await page.getByRole("button", { name: "查询订单状态" }).click();
  await notice().getByText("未找到该订单，请检查订单号和邮箱。").waitFor();
  // The refusal is the lookup's own: it shows at the lookup form and the tracked order stays as it was.
  await page.getByRole("region", { name: "订单查询" }).locator(".form-outcome").getByText("未找到该订单，请检查订单号和邮箱。").waitFor();
  assert.equal(await statusTitle().textContent(), "订单已完成");
  await page.locator(".order-overview-band").getByText("已停止 · 已完成").waitFor();
});

test("the recent orders survive a reload", async () => {
  await page.reload();
  await tab("订单").click();
  const item = page.locator(".recent-order-item").first();
  await item.getByText(created.id).waitFor();
  await item.getByText("订单已完成").waitFor();
  await screenshots("recent");
  await item.locator("button").first().click();
  assert.equal(await page.getByPlaceholder("输入订单号").inputValue(), created.id);
  await page.getByRole("button", { name: "刷新", exact: true }).last().click();
  await waitFor(async () => (await statusTitle().textContent()) === "订单已完成", "the refreshed status");
});
