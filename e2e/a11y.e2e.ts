// End to end: every screen and dialog passes axe-core without a serious or critical violation,
// and a keyboard alone signs in, picks a direction in the sheet and creates an order.
import assert from "node:assert/strict";
import { test } from "node:test";
import AxeBuilder from "@axe-core/playwright";
import type { Locator, Page } from "playwright-core";
import { demoLogin, demoPassword, waitFor } from "./harness";
import type { Harness } from "./harness";
import { readCaptchaAnswer, takeScreenshots, usePageSession, waitForCaptcha } from "./pageSession";

let harness: Harness;
let page: Page;

usePageSession((session) => ({ harness, page } = session));

const nav = () => page.getByRole("navigation", { name: "主导航" });
const tab = (name: string) => nav().getByRole("button", { name });

/** Fails with every serious or critical violation axe finds on the page as it is now. */
async function scan(what: string, build: (builder: AxeBuilder) => AxeBuilder = (builder) => builder): Promise<void> {
  const results = await build(new AxeBuilder({ page })).analyze();
  const grave = results.violations.filter((violation) => violation.impact === "serious" || violation.impact === "critical");
  const lines = grave.flatMap((violation) => [
    `${violation.id} (${violation.impact}): ${violation.help}`,
    ...violation.nodes.slice(0, 5).map((node) => `    ${node.target.join(" ")}: ${node.failureSummary?.replace(/\s+/g, " ") ?? ""}`),
  ]);
  assert.equal(lines.length, 0, `${what}:\n${lines.join("\n")}`);
}

const isFocused = (target: Locator) => target.evaluate((element) => element === document.activeElement);

/** Presses Tab until `target` has the focus; fails when it is not reached. */
async function tabTo(target: Locator, what: string): Promise<void> {
  for (let presses = 0; presses < 80; presses++) {
    if (await isFocused(target)) return;
    await page.keyboard.press("Tab");
  }
  assert.fail(`${what} is never reached with Tab`);
}

async function typeInto(target: Locator, what: string, text: string): Promise<void> {
  await tabTo(target, what);
  await page.keyboard.press("ControlOrMeta+A");
  await page.keyboard.type(text);
}

test("each sign-in mode, with and without field errors", async () => {
  await page.goto(harness.pageUrl);
  await waitForCaptcha(page);
  for (const mode of ["注册", "找回", "登录"]) {
    await page.locator(".auth-segmented button", { hasText: mode }).click();
    await scan(`sign-in mode ${mode}`);
  }
  await page.locator("button.primary-action").click();
  await page.locator(".field-error").first().waitFor();
  await scan("sign-in with field errors");
});

test("the keyboard alone signs in, picks a direction in the sheet and creates an order", async () => {
  await page.goto(harness.pageUrl);
  await page.locator("body").focus();
  await typeInto(page.getByLabel("账号或邮箱"), "the account field", demoLogin);
  await typeInto(page.getByLabel("密码", { exact: true }), "the password field", demoPassword);
  await typeInto(page.getByLabel("验证码答案"), "the captcha answer", await readCaptchaAnswer(harness, page));
  await page.keyboard.press("Enter");
  const exchange = page.getByRole("region", { name: "兑换", exact: true });
  await exchange.waitFor();
  await page.locator(".dynamic-field").first().waitFor();
  await scan("the exchange tab");

  // The sheet takes the focus, keeps Tab inside, and gives the focus back when it closes.
  const chip = page.locator(".hero-card .small-chip");
  await tabTo(chip, "the direction chip");
  await page.keyboard.press("Enter");
  const sheet = page.getByRole("dialog", { name: "兑换方向" });
  await sheet.waitFor();
  assert.ok(await isFocused(sheet.getByRole("searchbox")), "the sheet's search has the focus");
  await scan("the direction sheet");
  for (let presses = 0; presses < 40; presses++) {
    await page.keyboard.press("Tab");
    assert.ok(await sheet.evaluate((layer) => layer.contains(document.activeElement)), "Tab stays inside the sheet");
  }
  await page.keyboard.press("Escape");
  await sheet.waitFor({ state: "detached" });
  assert.ok(await isFocused(chip), "Escape gives the focus back to the chip");

  await page.keyboard.press("Enter");
  await sheet.waitFor();
  await page.keyboard.type("usdc");
  // The sheet opens on the chosen receive asset; choosing the send asset lists all it offers.
  await tabTo(sheet.getByRole("group", { name: "发送资产筛选" }).getByRole("button", { name: "Alipay CNY" }), "the Alipay filter");
  await page.keyboard.press("Enter");
  const usdc = sheet.locator(".direction-option:enabled", { hasText: "USDC ERC20" }).first();
  await usdc.waitFor();
  await takeScreenshots(harness, page, "a11y-sheet");
  await tabTo(usdc, "the USDC option");
  await page.keyboard.press("Enter");
  await sheet.waitFor({ state: "detached" });
  assert.ok(await isFocused(chip), "a choice gives the focus back to the chip");
  assert.equal((await chip.textContent())?.trim(), "CNY → USDC");

  const field = (label: string) => page.locator(".dynamic-field", { hasText: label }).locator("input");
  await field("USDC ERC20 收款地址").waitFor();
  await typeInto(field("Alipay 付款账号"), "the payment account", "13800138000");
  await typeInto(field("付款人实名"), "the payer's name", "张三");
  await typeInto(field("USDC ERC20 收款地址"), "the receiving address", "0x52908400098527886E0F7030069857D2E4169EE7");
  await typeInto(field("邮箱"), "the e-mail", "demo@zentiro.localhost");
  await tabTo(page.getByLabel("我已阅读并同意兑换规则和 AML/KYC 政策"), "the rules box");
  await page.keyboard.press("Space");
  await typeInto(page.getByLabel("验证码答案"), "the captcha answer", await readCaptchaAnswer(harness, page));
  await scan("the filled order form");
  await tabTo(page.getByRole("button", { name: "创建兑换订单" }), "the create button");
  await page.keyboard.press("Enter");

  await page.getByRole("region", { name: "订单", exact: true }).waitFor();
  await waitFor(
    async () => (await page.locator(".order-status-card .order-overview-band strong").textContent()) === "等待付款",
    "the new order's status",
  );
  await scan("the orders tab with the status card");
  await takeScreenshots(harness, page, "a11y-status", { focus: ".order-command-row" });
  await takeScreenshots(harness, page, "a11y-status-actions", { focus: ".order-actions-note" });
});

test("each account panel, each support form, an article and the chat shell", async () => {
  await tab("账户").click();
  await page.locator(".form-card > .status-strip").getByText("资料已同步").waitFor();
  for (const panel of ["资料", "安全", "钱包", "KYC"]) {
    await page.locator(".panel-tabs button", { hasText: panel }).click();
    await page.waitForTimeout(800);
    await scan(`the account panel ${panel}`);
  }

  await tab("支持").click();
  const supportTabs = page.getByRole("region", { name: "支持功能" });
  for (const panel of ["反馈", "评价", "预约", "提现"]) {
    await supportTabs.getByRole("button", { name: panel, exact: true }).click();
    await page.waitForTimeout(300);
    await scan(`the support form ${panel}`);
  }
  await supportTabs.getByRole("button", { name: "内容", exact: true }).click();
  await page
    .getByRole("group", { name: "内容分类" })
    .getByRole("button", { name: /AML \/ KYC/ })
    .click();
  await page.getByRole("heading", { level: 3, name: "AML / KYC" }).waitFor();
  await scan("an article");

  await page.locator(".topbar .support-button").click();
  await waitFor(
    async () => !((await page.locator("section.customer-service-shell").getAttribute("class")) ?? "").includes("is-hidden"),
    "the chat shown",
  );
  await page.frameLocator("iframe.customer-service-frame").locator("#tidio-chat").waitFor();
  // The vendor's widget inside the frame is not ours to fix; its frame and the page are.
  await scan("the chat shell", (builder) => builder.exclude(["iframe.customer-service-frame", "#tidio-chat"]));
  await takeScreenshots(harness, page, "a11y-chat");
});
