// End to end: support hub and live chat. The live chat is asked for on the sign-in page and
// opens by itself after the sign-in; it runs on an origin of its own, closes and reopens without
// reloading. The four support forms reach the service with the captcha, refusals show the
// service's text, an order hands itself to the contact form, and the open article survives a
// tab switch.
import assert from "node:assert/strict";
import { test } from "node:test";
import type { Frame, Page } from "playwright-core";
import { assertNoBoxes, boxCheckExpression } from "./boxCheck";
import type { BoxCheckResult } from "./boxCheck";
import { demoLogin, demoPassword, waitFor } from "./harness";
import type { Harness } from "./harness";
import { readCaptchaAnswer, takeScreenshots, usePageSession } from "./pageSession";

let harness: Harness;
let page: Page;

usePageSession((session) => ({ harness, page } = session));

const captchaAnswer = () => readCaptchaAnswer(harness, page);

async function screenshots(name: string): Promise<void> {
  await takeScreenshots(harness, page, `support-${name}`);
  assertNoBoxes((await page.evaluate(boxCheckExpression())) as BoxCheckResult, `support ${name}`);
}

interface Received {
  action: string;
  fields: Record<string, string>;
  status: string;
}

async function lastReceived(action: string): Promise<Received> {
  const { received } = (await harness.service.call(`support/received?action=${action}`)) as { received: Received[] };
  assert.ok(received.length > 0, `the service received no ${action}`);
  return received[received.length - 1]!;
}

async function chatControl(query: string): Promise<void> {
  const response = await fetch(new URL(`/__test__/chat?${query}`, harness.chatWidgetUrl), { method: "POST" });
  assert.equal(response.status, 200);
}

const tab = (name: string) => page.getByRole("navigation", { name: "主导航" }).getByRole("button", { name });
const panelTab = (name: string) => page.getByRole("region", { name: "支持功能" }).getByRole("button", { name, exact: true });
const notice = () => page.locator(".app-content > .notice");
const chatShell = () => page.locator("section.customer-service-shell");
const chatFrame = (): Frame => {
  const frame = page.frames().find((f) => f.url() === harness.chatFrameUrl);
  assert.ok(frame, "the chat frame is loaded");
  return frame;
};
const widgetPanel = () => page.frameLocator("iframe.customer-service-frame").locator("#tidio-chat");
const widgetDocument = async (): Promise<Frame> => {
  const frame = await (await widgetPanel().locator("iframe#tidio-chat-iframe").elementHandle())?.contentFrame();
  assert.ok(frame, "the widget's inner document");
  return frame;
};

async function waitChatShown(shown: boolean): Promise<void> {
  await waitFor(
    async () => {
      const cls = (await chatShell().getAttribute("class")) ?? "";
      return shown ? !cls.includes("is-hidden") : cls.includes("is-hidden");
    },
    shown ? "the chat shown" : "the chat hidden",
  );
}

test("the chat asked for on the sign-in page opens by itself after the sign-in, apart from the page", async () => {
  await page.goto(harness.pageUrl);
  await page.getByLabel("账号或邮箱").waitFor();
  await page.locator(".auth-panel .support-button").click();
  await page.locator(".auth-status").getByText("请先登录，登录后继续：在线客服").waitFor();
  assert.equal(await chatShell().count(), 0);
  await page.getByLabel("账号或邮箱").fill(demoLogin);
  await page.getByLabel("密码", { exact: true }).fill(demoPassword);
  await page.getByLabel("验证码答案").fill(await captchaAnswer());
  await page.locator("button.primary-action").click();
  await page.getByRole("region", { name: "兑换", exact: true }).waitFor();
  await waitChatShown(true);
  await widgetPanel().locator("iframe#tidio-chat-iframe").waitFor();
  const box = await page.locator("iframe.customer-service-frame").boundingBox();
  const panel = await widgetPanel().boundingBox();
  assert.ok(box && panel && Math.abs(box.width - panel.width) < 2 && Math.abs(box.height - panel.height) < 2, "the widget fills the frame");
  // The widget draws its chat in an inner document of the frame's origin, in its own family;
  // this machine has no CJK font, so its Chinese draws only in the page's faces, which the
  // frame's origin serves and the frame adds to that family as the last fallback.
  const widget = await widgetDocument();
  await widget.locator(".tc-op").first().waitFor();
  assertNoBoxes((await widget.evaluate(boxCheckExpression())) as BoxCheckResult, "the chat widget");
  const faces = (await widget.evaluate(`(() => ({
    loaded: [...document.fonts].filter((face) => face.status === "loaded").map((face) => face.family.replace(/"/g, "")),
    ready: document.fonts.check('14px "Noto Sans SC Variable"', "在线客服您好，请问有什么可以帮您"),
    message: getComputedStyle(document.querySelector(".tc-op")).fontFamily,
  }))()`)) as { loaded: string[]; ready: boolean; message: string };
  assert.ok(faces.loaded.includes("Noto Sans SC Variable"), JSON.stringify(faces.loaded));
  assert.equal(faces.ready, true, "the widget's Chinese has its faces loaded");
  assert.equal(faces.message, 'sans-serif, "Noto Sans SC Variable", "Korvel Han"', "the widget's own family comes first");
  await screenshots("chat-open");

  // The frame's script reaches neither the page's document nor its bridge.
  const frame = chatFrame();
  assert.notEqual(new URL(frame.url()).origin, new URL(page.url()).origin);
  // A string, so the bundler's helpers do not travel into the frame.
  const probe = await frame.evaluate(`(() => {
    const attempt = (read) => {
      try {
        return read() === undefined ? "undefined" : "read";
      } catch (error) {
        return error.name;
      }
    };
    const top = window.parent;
    return { document: attempt(() => top.document), bridge: attempt(() => top.__KORVEL_BRIDGE__), storage: attempt(() => top.localStorage) };
  })()`);
  assert.deepEqual(probe, { document: "SecurityError", bridge: "SecurityError", storage: "SecurityError" });
  // A message with the right type from the page's own window is not the frame's.
  await page.evaluate(() => window.postMessage({ type: "zentiro:tidio-close" }, "*"));
  await page.waitForTimeout(200);
  await waitChatShown(true);
});

test("closing the chat hides it; the top bar reopens the same widget without reloading", async () => {
  await chatFrame().evaluate(() => ((window as Window & { marker?: number }).marker = 41));
  await page.frameLocator("iframe.customer-service-frame").frameLocator("#tidio-chat-iframe").locator(".tc-close").click();
  await waitChatShown(false);
  await page.locator(".topbar .support-button").click();
  await waitChatShown(true);
  assert.equal(await chatFrame().evaluate(() => (window as Window & { marker?: number }).marker), 41);
  await page.frameLocator("iframe.customer-service-frame").frameLocator("#tidio-chat-iframe").locator(".tc-close").click();
  await waitChatShown(false);
});

test("a contact message prefilled from an order reaches the service with the captcha", async () => {
  await tab("订单").click();
  await page.getByPlaceholder("输入订单号").fill("1001");
  await page.getByPlaceholder("订单邮箱").fill("demo@zentiro.localhost");
  await page.locator("button.ghost-button", { hasText: "支持" }).click();
  await page.getByRole("heading", { name: "帮助与反馈" }).waitFor();
  assert.equal(await page.getByLabel("订单号").inputValue(), "1001");
  assert.equal(await page.getByLabel("邮箱").inputValue(), "demo@zentiro.localhost");
  assert.equal(await page.getByLabel("问题描述").inputValue(), "请协助查看订单 1001 的当前状态。");
  await page.getByLabel("姓名").fill("Demo");
  // A Chinese input method types full-width digits; the field keeps their ASCII forms.
  await page.getByLabel("订单号").fill("１００２");
  assert.equal(await page.getByLabel("订单号").inputValue(), "1002");
  // No such order on the service: the message goes without one.
  await page.getByLabel("订单号").fill("");
  await page.getByLabel("验证码答案").fill(await captchaAnswer());
  await screenshots("contact");
  await page.getByRole("button", { name: "发送反馈" }).click();
  await notice().getByText("留言已发送，客服会尽快通过邮件回复。").waitFor();
  const sent = await lastReceived("contactform");
  assert.equal(sent.status, "success");
  assert.deepEqual(Object.keys(sent.fields), ["name", "email", "exchange_id", "text", "number", "submit"]);
  assert.equal(sent.fields.text, "请协助查看订单 1001 的当前状态。");
  assert.equal(sent.fields.submit, "Send");
  assert.equal(await page.getByLabel("问题描述").inputValue(), "");
  assert.equal(await page.getByLabel("姓名").inputValue(), "Demo");
});

test("refusals show the service's text, or a failure line when it sends none", async () => {
  await panelTab("评价").click();
  // The contact form's outcome is still in the banner, but not under this form's button.
  assert.equal(await page.locator(".form-outcome").count(), 0);
  await page.getByLabel("姓名").fill("Demo");
  await page.getByLabel("邮箱").fill("demo@zentiro.localhost");
  await page.getByLabel("评价内容").fill("到账很快，客服也很耐心。");
  await harness.service.call(`support/refuse?action=reviewsform&statusText=${encodeURIComponent("评价功能维护中")}`, "POST");
  await page.getByLabel("验证码答案").fill(await captchaAnswer());
  await page.getByRole("button", { name: "提交评价" }).click();
  await notice().getByText("评价功能维护中").waitFor();

  await harness.service.call("support/refuse?action=reviewsform", "POST");
  await page.getByLabel("验证码答案").fill(await captchaAnswer());
  await page.getByRole("button", { name: "提交评价" }).click();
  await notice().getByText("提交失败，请稍后重试。").waitFor();

  // A wrong captcha comes back as a field error under the captcha.
  await page.getByLabel("验证码答案").fill("999");
  await page.getByRole("button", { name: "提交评价" }).click();
  await page.locator(".captcha-panel .field-error").getByText("验证码错误").waitFor();
  await screenshots("review-refused");

  await page.getByLabel("验证码答案").fill(await captchaAnswer());
  await page.getByRole("button", { name: "提交评价" }).click();
  await notice().getByText("感谢您的评价！审核通过后将显示在网站上。").waitFor();
  assert.equal((await lastReceived("reviewsform")).fields.text, "到账很快，客服也很耐心。");
});

test("the exchange screen's reserve button fills the reserve request", async () => {
  await tab("兑换").click();
  await page.getByRole("region", { name: "兑换", exact: true }).waitFor();
  const chip = ((await page.locator(".hero-card .small-chip").textContent()) ?? "").trim();
  await page.locator(".action-strip button", { hasText: "预约" }).click();
  await page.getByRole("heading", { name: "帮助与反馈" }).waitFor();
  await notice().getByText(`已带入 ${chip} 的预约信息。`).waitFor();
  await page.locator(".reserve-summary").waitFor();
  const id = await page.getByLabel("方向 / 储备 ID").inputValue();
  assert.match(id, /^\d+$/);
  assert.equal(await page.getByLabel("预约金额").inputValue(), "1000");
  await page.getByLabel("邮箱").fill("demo@zentiro.localhost");
  await page.getByLabel("验证码答案").fill(await captchaAnswer());
  await screenshots("reserve");
  await page.getByRole("button", { name: "提交预约" }).click();
  await notice()
    .getByText(/^已登记 .* 的储备预约/)
    .waitFor();
  assert.deepEqual((await lastReceived("reservform")).fields, {
    id,
    sum: "1000",
    email: "demo@zentiro.localhost",
    number: (await lastReceived("reservform")).fields.number!,
    submit: "Send",
  });
  assert.equal(await page.getByLabel("方向 / 储备 ID").inputValue(), id, "the reserve form stays filled");
  await page.getByLabel("方向 / 储备 ID").fill(`${id}9`);
  assert.equal(await page.locator(".reserve-summary").count(), 0);
});

test("the payout form takes its payment systems from the wallets sync", async () => {
  await panelTab("提现").click();
  await page.locator(".status-strip").getByText("等待钱包选项").waitFor();
  await screenshots("payout-waiting");
  await page.locator(".status-strip").getByRole("button", { name: "同步" }).click();
  await page.locator(".status-strip", { hasText: "等待钱包选项" }).waitFor({ state: "detached" });
  const select = page.getByLabel("提现支付系统");
  const options = await select.locator("option").allTextContents();
  assert.equal(options[0], "请选择");
  assert.ok(options.length > 1, "payment systems from the wallets page");
  await select.selectOption({ index: 1 });
  await page.getByLabel("提现账号").fill("TQ7eJ2m3yXH8sZ1p9cVbN4kLr6wFdA5gUt");
  await page.getByRole("button", { name: "提交提现请求" }).click();
  const sent = await (async () => {
    await waitFor(
      async () => ((await harness.service.call("support/received?action=payoutform")) as { received: unknown[] }).received.length > 0,
      "the payout request",
    );
    return lastReceived("payoutform");
  })();
  assert.equal(sent.fields.account, "TQ7eJ2m3yXH8sZ1p9cVbN4kLr6wFdA5gUt");
  assert.equal(sent.fields.currency_id, await select.inputValue());
  // Whatever the demo balance, the notice is the service's own text.
  await notice()
    .getByText(/^(提现申请已提交|联盟余额)/)
    .waitFor();
  await screenshots("payout");
});

test("an opened article stays open across tab switches", async () => {
  await panelTab("内容").click();
  await page
    .locator(".content-picker")
    .getByRole("button", { name: /AML \/ KYC/ })
    .click();
  await page.getByRole("heading", { level: 3, name: "AML / KYC" }).waitFor();
  await screenshots("article");
  await tab("订单").click();
  await tab("支持").click();
  await page.getByRole("heading", { level: 3, name: "AML / KYC" }).waitFor();
  assert.match((await page.locator(".content-picker button.active").textContent()) ?? "", /AML \/ KYC/);
  assert.equal(await page.locator(".content-section").count(), 3);
});

test("a widget that never loads only repeats the loading notice; sign-out removes the frame", async () => {
  await page.locator(".topbar .support-button").click();
  await waitChatShown(true);
  await page.frameLocator("iframe.customer-service-frame").frameLocator("#tidio-chat-iframe").locator(".tc-close").click();
  await waitChatShown(false);
  await chatControl("script=fail");
  try {
    await tab("账户").click();
    await page.locator(".account-session button.ghost-button", { hasText: "退出" }).click();
    await page.getByLabel("账号或邮箱").waitFor();
    assert.equal(await chatShell().count(), 0);
    await page.getByLabel("账号或邮箱").fill(demoLogin);
    await page.getByLabel("密码", { exact: true }).fill(demoPassword);
    await page.getByLabel("验证码答案").fill(await captchaAnswer());
    await page.locator("button.primary-action").click();
    await page.locator(".topbar .support-button").waitFor();
    for (let press = 0; press < 2; press += 1) {
      await page.locator(".topbar .support-button").click();
      await notice().getByText("在线客服正在加载，请稍候。").waitFor();
    }
    await page.waitForTimeout(1500);
    assert.match((await chatShell().getAttribute("class")) ?? "", /is-hidden/);
  } finally {
    await chatControl("script=ok");
  }
});
