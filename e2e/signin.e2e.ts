// The sign-in screens as a new user meets them against the local service with its slow and
// dropped answers: notices on the sign-in page, Enter submits, the form locked while a submit
// runs, readable error colours, and a dropped sign-out told in short Chinese.
import assert from "node:assert/strict";
import { test } from "node:test";
import type { Page } from "playwright-core";
import { demoLogin, demoPassword, waitFor } from "./harness";
import type { Harness } from "./harness";
import { readCaptchaAnswer, takeScreenshots, usePageSession } from "./pageSession";

let harness: Harness;
let page: Page;

usePageSession((session) => ({ harness, page } = session));

const captchaAnswer = () => readCaptchaAnswer(harness, page, { refreshReady: true });
const screenshots = (name: string) => takeScreenshots(harness, page, name, { boxCheck: true });

// WCAG contrast of an element's text (or its placeholder) against the colours painted behind it
// (background colours composited from the page down; kept as plain JavaScript for the page).
const contrastScript = String.raw`(selector, placeholder) => {
  const parse = (text) => {
    const [r, g, b, a = 1] = text.match(/[\d.]+/g).map(Number);
    return { r, g, b, a };
  };
  const over = (top, base) => ({
    r: top.r * top.a + base.r * (1 - top.a),
    g: top.g * top.a + base.g * (1 - top.a),
    b: top.b * top.a + base.b * (1 - top.a),
  });
  const channel = (v) => {
    const c = v / 255;
    return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
  };
  const luminance = ({ r, g, b }) => 0.2126 * channel(r) + 0.7152 * channel(g) + 0.0722 * channel(b);
  const element = document.querySelector(selector);
  const chain = [];
  for (let node = element; node; node = node.parentElement) chain.unshift(node);
  let background = { r: 5, g: 6, b: 13 };
  for (const node of chain) background = over(parse(getComputedStyle(node).backgroundColor), background);
  const text = over(parse(getComputedStyle(element, placeholder ? "::placeholder" : null).color), background);
  const [light, dark] = [luminance(text), luminance(background)].sort((a, b) => b - a);
  return (light + 0.05) / (dark + 0.05);
}`;

async function contrastOf(selector: string, placeholder = false): Promise<number> {
  return (await page.evaluate(`(${contrastScript})(${JSON.stringify(selector)}, ${placeholder})`)) as number;
}

test("a client-side check shows its notice and readable field errors on the sign-in page", async () => {
  await page.goto(harness.pageUrl);
  await captchaAnswer();
  assert.equal(await page.locator("html").getAttribute("lang"), "zh-CN");
  const placeholderColour = await page.evaluate('getComputedStyle(document.querySelector(".captcha-panel input"), "::placeholder").color');
  assert.equal(placeholderColour, "rgb(126, 144, 184)");
  assert.ok((await contrastOf(".captcha-panel input", true)) >= 4.5, "placeholder contrast");
  await page.getByRole("textbox", { name: "账号或邮箱" }).press("Enter");
  await page.locator(".auth-form-card .notice.error").getByText("请先修正登录表单高亮字段。").waitFor();
  const account = page.getByRole("textbox", { name: "账号或邮箱" });
  assert.equal(await account.getAttribute("aria-invalid"), "true");
  const describedBy = await account.getAttribute("aria-describedby");
  assert.equal(await page.locator(`[id="${describedBy}"]`).textContent(), "请填写账号或邮箱。");
  for (const selector of [".auth-form-card label .field-error", ".captcha-panel .field-error"]) {
    const ratio = await contrastOf(selector);
    assert.ok(ratio >= 4.5, `${selector} measures ${ratio.toFixed(2)}:1`);
  }
  await screenshots("signin-check");
});

test("a slow refusal locks the form, then shows the service's message as plain text", async () => {
  await page.getByRole("textbox", { name: "账号或邮箱" }).fill(demoLogin);
  await page.locator('input[type="password"]').fill("not-the-password");
  await page.getByRole("textbox", { name: "验证码答案" }).fill(await captchaAnswer());
  await harness.service.call("faults", "POST", { path: "/premium_site_action-loginform.html", kind: "delay", delayMs: "2000", times: "1" });
  await page.getByRole("textbox", { name: "验证码答案" }).press("Enter");

  await page.locator(".auth-form-card[aria-busy=true]").waitFor();
  const live = await page.evaluate(() =>
    [...document.querySelectorAll<HTMLInputElement | HTMLButtonElement>(".auth-form-card fieldset input, .auth-form-card fieldset button")]
      .filter((control) => !control.matches(":disabled"))
      .map((control) => control.outerHTML.slice(0, 60)),
  );
  assert.deepEqual(live, [], "every field and button is locked while the sign-in runs");

  await page.locator(".auth-status").getByText("错误！ 账号或密码不正确。").waitFor();
  // Said once: the status line, not a banner repeating it.
  assert.equal(await page.locator(".auth-form-card .notice").count(), 0);
  // Drawn as a failure, not beside the guest's shield.
  assert.equal(await page.locator(".auth-status").getAttribute("class"), "auth-status failed");
  assert.equal(await page.locator(".auth-status strong").count(), 0);
  await waitFor(async () => (await page.getByRole("textbox", { name: "验证码答案" }).inputValue()) === "", "the old answer to be cleared");
  assert.equal(await page.getByRole("textbox", { name: "账号或邮箱" }).isEnabled(), true);
});

test("changing the mode clears the notice and the status line", async () => {
  await page.locator(".auth-segmented button", { hasText: "找回" }).click();
  assert.equal(await page.locator(".auth-form-card .notice").count(), 0);
  assert.equal(await page.locator(".auth-status").textContent(), "欢迎使用Korvel，请登录或注册。");
  assert.equal(await page.locator(".auth-status").getAttribute("class"), "auth-status guest");
  await page.locator(".auth-segmented button", { hasText: "登录" }).click();
});

test("registration errors stay readable on the light tint of the rules box", async () => {
  await page.locator(".auth-segmented button", { hasText: "注册" }).click();
  await page.getByRole("checkbox", { name: "同意服务规则" }).uncheck();
  await page.getByRole("textbox", { name: "用户名" }).press("Enter");
  await page.locator(".check-field.invalid .field-error").getByText("请先同意服务规则。").waitFor();
  const ratio = await contrastOf(".check-field.invalid .field-error");
  assert.ok(ratio >= 4.5, `the rules error measures ${ratio.toFixed(2)}:1`);
  await page.locator(".auth-advanced, .captcha-panel").first().waitFor();
  await screenshots("signin-register-errors");
  await page.getByRole("checkbox", { name: "同意服务规则" }).check();
  await page.locator(".auth-segmented button", { hasText: "登录" }).click();
});

test("a dropped sign-out keeps the user signed in and says so in short Chinese", async () => {
  await page.getByRole("textbox", { name: "账号或邮箱" }).fill(demoLogin);
  await page.locator('input[type="password"]').fill(demoPassword);
  await page.getByRole("textbox", { name: "验证码答案" }).fill(await captchaAnswer());
  await page.getByRole("textbox", { name: "验证码答案" }).press("Enter");
  await page.getByRole("navigation", { name: "主导航" }).waitFor();
  // The opened application is the outcome: the service's "正在跳转…" does not follow into it.
  assert.equal(await page.locator("section.notice").count(), 0);
  await screenshots("signin-signed-in");

  const errors: string[] = [];
  page.on("console", (message) => {
    if (message.type() === "error") errors.push(message.text());
  });
  // Sign-out is a GET, which curl may send again on another pooled connection when one drops:
  // drop every try until the faults are cleared below.
  await harness.service.call("faults", "POST", { path: "/premium_site_action-logout.html", kind: "drop", times: "10" });
  await page.getByRole("button", { name: "账户" }).click();
  await page.locator(".account-session").getByRole("button", { name: "退出" }).click();
  const notice = page.locator("section.notice.info");
  await notice.getByText("网络连接失败，请检查网络后重试。").waitFor();
  assert.equal(
    await notice
      .locator("svg")
      .first()
      .getAttribute("class")
      .then((c) => c?.includes("lucide-info")),
    true,
  );
  assert.equal(await page.locator(".account-pill").textContent(), `当前账户：${demoLogin}`);
  assert.equal(await page.locator(".account-session strong").textContent(), `当前账户：${demoLogin}`);
  await notice.locator("summary").click();
  assert.match(
    (await notice.locator("code").textContent()) ?? "",
    /^Backend request failed for https:\/\/\S+\/premium_site_action-logout\.html\?/,
  );
  assert.ok(
    errors.some((text) => text.startsWith("Korvel: Backend request failed for ")),
    `console errors: ${errors.join(" | ")}`,
  );
  await screenshots("signin-dropped-logout");

  // It stays until dismissed, and the next sign-out goes through.
  await harness.service.call("faults", "DELETE");
  await page.waitForTimeout(5500);
  assert.equal(await notice.count(), 1);
  await page.getByRole("button", { name: "关闭提示" }).click();
  assert.equal(await page.locator("section.notice").count(), 0);
  await page.locator(".account-session").getByRole("button", { name: "退出" }).click();
  await page.locator(".auth-form-card .notice.success").getByText("已退出登录。").waitFor();
  await screenshots("signin-signed-out");
});
