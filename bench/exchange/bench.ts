// Exchange and orders figures of the built page against the local service: service calls per
// typing burst, time from the last keystroke to the service's figure, and status polls per
// minute while the page is visible and while it is hidden.
import type { Page } from "playwright-core";
import { demoLogin, demoPassword, holdOrderPending, startHarness, waitFor } from "../../e2e/harness";
import type { Harness } from "../../e2e/harness";
import { readCaptchaAnswer } from "../../e2e/pageSession";

const minuteMs = 60_000;

function actionCount(harness: Harness, action: string): number {
  return harness.server.calls.filter(
    (call) =>
      call.cmd === "backend_request" && (call.args.request as { url: string }).url.startsWith(`/premium_site_action-${action}.html`),
  ).length;
}

async function setHidden(page: Page, hidden: boolean): Promise<void> {
  // Headless Chromium keeps its only page visible; the page is told the way a minimised
  // window tells it.
  // A plain script text: tsx would wrap a function body in helpers the page does not have.
  await page.evaluate(`Object.defineProperty(document, "visibilityState", { configurable: true, get: () => "${hidden ? "hidden" : "visible"}" });
    document.dispatchEvent(new Event("visibilitychange"));`);
}

async function main(): Promise<void> {
  const harness = await startHarness({ serviceArgs: ["--review-delay", "600000"] });
  try {
    const context = await harness.newBrowser();
    const page = await context.newPage();
    await page.goto(harness.pageUrl);
    await page.getByLabel("账号或邮箱").fill(demoLogin);
    await page.getByLabel("密码", { exact: true }).fill(demoPassword);
    await page.getByLabel("验证码答案").fill(await readCaptchaAnswer(harness, page));
    await page.locator("button.primary-action").click();
    await page.getByRole("region", { name: "兑换", exact: true }).waitFor();
    await page.locator(".dynamic-field").first().waitFor();
    await page.waitForTimeout(1000);

    // Typing burst: 10 characters, 100 ms apart.
    const amount = page.getByLabel("发送金额");
    const output = page.locator("output[aria-label='预计到账']");
    await amount.fill("");
    await page.waitForTimeout(1000);
    const before = actionCount(harness, "exchange_calculator");
    const text = "1234.56789";
    let lastKey = 0;
    for (const char of text) {
      await amount.press(char === "." ? "Period" : char);
      lastKey = Date.now();
      await page.waitForTimeout(100);
    }
    const local = `${((Number(text) * 100) / 755).toFixed(4)} USDT`;
    await waitFor(
      async () => {
        const shown = await output.textContent();
        return shown !== local && shown !== "0 USDT";
      },
      "the service's figure",
      10_000,
    );
    const figureMs = Date.now() - lastKey;
    await page.waitForTimeout(1500);
    const burstCalls = actionCount(harness, "exchange_calculator") - before;

    // An order to poll; its status page then asks for a refresh every second (the client's floor
    // is 5 s).
    const field = (label: string) => page.locator(".dynamic-field", { hasText: label }).locator("input");
    await amount.fill("1000");
    await field("Alipay 付款账号").fill("13800138000");
    await field("付款人实名").fill("张三");
    await field("USDT TRC20 收款地址").fill("TQ7eJ2m3yXH8sZ1p9cVbN4kLr6wFdA5gUt");
    await field("邮箱").fill("demo@zentiro.localhost");
    await page.getByLabel("我已阅读并同意兑换规则和 AML/KYC 政策").check();
    await page.getByLabel("验证码答案").fill(await readCaptchaAnswer(harness, page));
    await page.getByRole("button", { name: "创建兑换订单" }).click();
    await page.getByRole("region", { name: "订单", exact: true }).waitFor();
    const hash = (await page.locator(".order-status-card .rate-grid .copyable-value b").textContent())!.trim();
    await holdOrderPending(harness.service, hash, 1, 1000);
    // One refresh takes the page's new period; polling runs from there.
    await page.locator(".order-command-row").getByRole("button", { name: "刷新" }).click();
    await page.locator(".order-overview-band").getByText("自动轮询中").waitFor();

    const start = actionCount(harness, "refresh_status_bids");
    await page.waitForTimeout(minuteMs);
    const visible = actionCount(harness, "refresh_status_bids") - start;
    await setHidden(page, true);
    const hiddenStart = actionCount(harness, "refresh_status_bids");
    await page.waitForTimeout(minuteMs);
    const hidden = actionCount(harness, "refresh_status_bids") - hiddenStart;

    console.log("exchange and orders (local service, bridge server, Chromium)");
    console.log(`  exchange_calculator calls per burst of 10 keys at 100 ms   ${burstCalls}   (goal exactly 1)`);
    console.log(`  last keystroke to the service's figure on screen        ${figureMs} ms   (500 ms of it is the typing pause)`);
    console.log(`  refresh_status_bids per minute, page visible            ${visible}   (goal <= 12; the page asked for 1 s)`);
    console.log(`  refresh_status_bids per minute, page hidden             ${hidden}   (goal 0)`);
  } finally {
    await harness.close();
  }
}

await main();
