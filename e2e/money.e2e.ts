// End to end: the faults that would cost the user money. A page reload (with the host's restart
// mark) in the middle of a create; a found order that may be older than a locked attempt; amounts
// typed with "。", full-width signs or a comma; a create answer that names an order but gives no
// hash while another order is tracked.
import assert from "node:assert/strict";
import { test } from "node:test";
import type { Page } from "playwright-core";
import { demoLogin, demoPassword, waitFor } from "./harness";
import type { Harness } from "./harness";
import { createPath, orderEmail, orderSteps, recentOrdersKey } from "./orderSteps";
import { takeScreenshots, usePageSession } from "./pageSession";

let harness: Harness;
let page: Page;
let tracked: { id: number; hash: string };

usePageSession((session) => ({ harness, page } = session), { serviceArgs: ["--review-delay", "600000"] });

const {
  captchaAnswer,
  tab,
  banner,
  createButton,
  statusTitle,
  statusLine,
  trackedHash,
  serviceCreates,
  fault,
  fillOrderForm,
  submitOrder,
} = orderSteps(() => ({ harness, page }));
const email = orderEmail;
const screenshots = (name: string, focus?: string) => takeScreenshots(harness, page, `money-${name}`, focus ? { focus } : {});
const lockPanel = () => page.getByRole("region", { name: "订单结果未知" });
const question = () => page.getByRole("dialog", { name: "核对下单结果" });
const amountInput = () => page.getByLabel("发送金额");
const amountError = () => page.locator("#exchange-amount-error");

async function lookUp(id: number): Promise<void> {
  await page.getByPlaceholder("输入订单号").fill(String(id));
  await page.getByPlaceholder("订单邮箱").fill(email);
  await page.getByRole("button", { name: "查询订单状态" }).click();
  await banner().getByText(`已找到订单 #${id}`).waitFor();
}

test("sign in and create an order to track", async () => {
  await page.goto(harness.pageUrl);
  await page.getByLabel("账号或邮箱").fill(demoLogin);
  await page.getByLabel("密码", { exact: true }).fill(demoPassword);
  await page.getByLabel("验证码答案").fill(await captchaAnswer());
  await page.locator("button.primary-action").click();
  await page.locator(".dynamic-field").first().waitFor();
  await fillOrderForm();
  await submitOrder();
  await page.getByRole("region", { name: "订单", exact: true }).waitFor();
  await waitFor(async () => (await statusTitle().textContent()) === "等待付款", "the new order's status");
  const stored = JSON.parse((await page.evaluate((key) => localStorage.getItem(key), recentOrdersKey))!) as { exchangeId: string }[];
  tracked = { id: Number(stored[0]!.exchangeId), hash: await trackedHash() };
});

test("amounts: 。 and full-width signs are the decimal point; a comma is refused, never guessed", async () => {
  await tab("兑换").click();
  const receive = page.locator(".exchange-row output");
  for (const [typed, kept, received] of [
    ["200。5", "200.5", "26.5563"],
    ["２００．５", "200.5", "26.5563"],
  ] as const) {
    await amountInput().fill(typed);
    assert.equal(await amountInput().inputValue(), kept);
    assert.equal(await amountError().count(), 0);
    assert.match((await receive.textContent()) ?? "", new RegExp(`^${received.replace(".", "\\.")}`));
  }
  for (const typed of ["10,000", "200a5"]) {
    await amountInput().fill(typed);
    assert.equal(await amountInput().inputValue(), typed, "the text stays as typed");
    await amountError().waitFor();
  }
  await amountInput().fill("10,000");
  assert.match((await amountError().textContent()) ?? "", /逗号不是小数点/);
  await screenshots("comma-amount", ".exchange-workspace");
  await amountInput().fill("1000");
  assert.equal(await amountError().count(), 0);
});

test("a 502 on create locks the form; finding an order known before asks first and keeps the lock", async () => {
  await fault({ path: createPath, kind: "status", status: "502", body: "Bad Gateway", times: "1" });
  await submitOrder();
  await lockPanel().waitFor({ timeout: 20_000 });
  await lockPanel().getByRole("button", { name: "去查询订单" }).click();
  await lookUp(tracked.id);
  await question().getByText("这是刚才提交的订单吗？").waitFor();
  await screenshots("found-older-order", ".inline-dialog");
  await tab("兑换").click();
  assert.equal(await createButton().isDisabled(), true, "the older order did not lift the lock");
  await tab("订单").click();
  await question().getByRole("button", { name: "不是，保持锁定" }).click();
  assert.equal(await question().count(), 0);
  await tab("兑换").click();
  assert.equal(await createButton().isDisabled(), true);
  // Nothing was made (the gateway answered for the service): the user says so.
  await lockPanel().getByRole("button", { name: "确认新建订单" }).click();
  assert.equal(await createButton().isEnabled(), true);
});

test("a restart while a create runs keeps the lock and the tracked order, and says so", async () => {
  const creates = await serviceCreates();
  await fault({ path: createPath, kind: "delay", delayMs: "6000", times: "1" });
  await submitOrder();
  await createButton().getByText("提交中").waitFor();
  const restarted = new URL(harness.pageUrl);
  restarted.searchParams.set("restarted", "1");
  await page.goto(restarted.href);
  await lockPanel().waitFor({ timeout: 20_000 });
  assert.equal(await createButton().isDisabled(), true);
  assert.match((await createButton().textContent()) ?? "", /创建兑换订单/);
  const notice = (await banner().textContent()) ?? "";
  assert.match(notice, /页面进程意外结束/);
  assert.match(notice, /结果仍未确认/);
  assert.match(notice, new RegExp(`已恢复跟踪订单 #${tracked.id}`));
  assert.match((await lockPanel().textContent()) ?? "", /提交时间 \d{4}\/\d{2}\/\d{2} \d{2}:\d{2}:\d{2}/);
  await screenshots("restarted-locked", ".create-lock");

  await tab("订单").click();
  assert.equal(await trackedHash(), tracked.hash);
  assert.equal(await statusTitle().textContent(), "等待付款");
  assert.match((await statusLine().textContent()) ?? "", /^自动轮询中/);
  await screenshots("restarted-tracking");

  // The create goes on in the host and reaches the service; its captcha was spent by the reload's
  // new one, so the service refuses it and the user, having checked, unlocks the form.
  await waitFor(async () => (await serviceCreates()) === creates + 1, "the delayed create to reach the service", 15_000);
  await tab("兑换").click();
  await lockPanel().getByRole("button", { name: "确认新建订单" }).click();
  assert.equal(await createButton().isEnabled(), true);
});

test("a create answer without a hash never takes over the tracked order", async () => {
  await tab("兑换").click();
  // The reload emptied the form.
  await fillOrderForm();
  await fault({
    path: createPath,
    kind: "status",
    status: "200",
    body: JSON.stringify({ status: "success", status_text: "订单 #2001 已创建", html: '<div class="bid_status">等待付款</div>' }),
    times: "1",
  });
  await submitOrder();
  await banner().getByText("订单 #2001 已创建，但服务没有返回跟踪信息").waitFor();
  await page.getByRole("region", { name: "订单", exact: true }).waitFor();
  assert.equal(await trackedHash(), tracked.hash, "the tracked order stays tracked");
  const items = page.locator(".recent-order-item");
  assert.match((await items.nth(0).textContent()) ?? "", /^2001/);
  assert.match((await items.nth(1).textContent()) ?? "", new RegExp(`^${tracked.id}`));
  const stored = JSON.parse((await page.evaluate((key) => localStorage.getItem(key), recentOrdersKey))!) as { hash: string }[];
  assert.deepEqual(
    stored.slice(0, 2).map((order) => order.hash),
    ["", tracked.hash],
  );
  assert.equal(await page.getByPlaceholder("输入订单号").inputValue(), "2001");
  await screenshots("untracked-created");
});
