// End to end: the account centre of the signed-in demo user, through the bridge server and the
// local service: profile, security settings, a wallet with its two-step verification, and
// identity verification with images picked in the (stand-in) native file dialog.
import assert from "node:assert/strict";
import { readFileSync, truncateSync, writeFileSync } from "node:fs";
import { test } from "node:test";
import type { Page } from "playwright-core";
import { demoLogin, demoPassword, waitFor } from "./harness";
import type { Harness } from "./harness";
import { listBackendUrls, readCaptchaAnswer, takeScreenshots, usePageSession } from "./pageSession";

let harness: Harness;
let page: Page;

usePageSession((session) => ({ harness, page } = session));

const backendUrls = () => listBackendUrls(harness);
const captchaAnswer = () => readCaptchaAnswer(harness, page);
const screenshots = (name: string, focus?: string) => takeScreenshots(harness, page, name, { focus });

/** Requests the service received under a path prefix. */
async function serviceRequests(path: string): Promise<{ method: string; url: string }[]> {
  return ((await harness.service.call(`requests?path=${encodeURIComponent(path)}`)) as { requests: { method: string; url: string }[] })
    .requests;
}

const notice = () => page.locator(".notice");
const panelTab = (label: string) => page.locator(".panel-tabs button", { hasText: label });
const strip = () => page.locator(".form-card > .status-strip");
// Fields by their form name: a label that wraps its input also takes the input's value into
// its accessible name.
const field = (name: string) => page.locator(`.form-card [name="${name}"]`);

test("sign in and open the account centre on the profile panel", async () => {
  await page.goto(harness.pageUrl);
  await page.getByLabel("账号或邮箱").fill(demoLogin);
  await page.getByLabel("密码", { exact: true }).fill(demoPassword);
  await page.getByLabel("验证码答案").fill(await captchaAnswer());
  await page.locator("button.primary-action").click();
  const nav = page.getByRole("navigation", { name: "主导航" });
  await nav.waitFor();
  await nav.getByRole("button", { name: "账户" }).click();
  await strip().getByText("资料已同步").waitFor();
  assert.equal(await panelTab("资料").getAttribute("class"), "active");
  // The service shows the login read-only; the panel does too.
  assert.equal(await field("login").isDisabled(), true);
  assert.equal(await field("login").inputValue(), demoLogin);
});

test("a sync while the service is away keeps the user signed in and tries again on 同步", async () => {
  await harness.serviceProcess.stop();
  try {
    await strip().getByRole("button", { name: "同步" }).click();
    await strip().getByText("网络连接失败，请检查网络后重试。").waitFor();
    assert.equal(await page.getByText(/当前未确认登录/).count(), 0, "no sign-in page");
    await page.getByRole("navigation", { name: "主导航" }).waitFor();
    await screenshots("account-sync-offline", ".form-card > .status-strip");
  } finally {
    await harness.serviceProcess.start();
  }
  await strip().getByRole("button", { name: "同步" }).click();
  await strip().getByText("资料已同步").waitFor();
  assert.equal(await field("login").inputValue(), demoLogin);
});

test("edit and save the profile, then see it reloaded from the service", async () => {
  await field("last_name").fill("Zhang");
  await field("first_name").fill("Wei");
  await field("user_passport").fill("");
  await page.getByRole("button", { name: "保存资料" }).click();
  await page.locator(".field-error", { hasText: "请填写证件号。" }).waitFor();
  assert.equal(await page.getByRole("dialog", { name: "确认保存资料" }).count(), 0);

  await field("user_passport").fill("E1234567");
  await field("user_phone").fill("+8613800000000");
  await page.getByRole("button", { name: "保存资料" }).click();
  const dialog = page.getByRole("dialog", { name: "确认保存资料" });
  await dialog.waitFor();
  await screenshots("account-profile-confirm", ".inline-dialog");
  const before = backendUrls().filter((url) => url === "/zh/account/").length;
  await dialog.getByRole("button", { name: "确认保存" }).click();
  await notice().getByText("资料已保存。").waitFor();
  await dialog.waitFor({ state: "detached" });
  await waitFor(() => backendUrls().filter((url) => url === "/zh/account/").length > before, "the account page to be read again");

  // A fresh page reads the saved values back from the service.
  await page.reload();
  await page.getByRole("navigation", { name: "主导航" }).getByRole("button", { name: "账户" }).click();
  await strip().getByText("资料已同步").waitFor();
  assert.deepEqual(
    [
      await field("last_name").inputValue(),
      await field("first_name").inputValue(),
      await field("user_passport").inputValue(),
      await field("user_phone").inputValue(),
    ],
    ["Zhang", "Wei", "E1234567", "+8613800000000"],
  );
  await screenshots("account-profile");
});

test("change a switch and the allowed IP list, and see the service keep them", async () => {
  await panelTab("安全").click();
  await strip().getByText("安全设置已同步").waitFor();
  const notify = page.getByRole("checkbox", { name: "登录时发送邮件通知" });
  assert.equal(await notify.isChecked(), false);
  await notify.check();
  // A group above 255 is refused here as the service would refuse it.
  await field("enable_ips").fill("127.0.0.1\n10.0.0.300");
  await page.getByRole("button", { name: "保存安全设置" }).click();
  await page.locator(".field-error", { hasText: "IP 地址格式不正确：10.0.0.300" }).waitFor();

  await field("enable_ips").fill("127.0.0.1\n10.0.0.8");
  await page.getByRole("button", { name: "保存安全设置" }).click();
  const dialog = page.getByRole("dialog", { name: "确认保存安全设置" });
  await dialog.getByRole("button", { name: "确认保存" }).click();
  await notice().getByText("设置已保存。").waitFor();
  await dialog.waitFor({ state: "detached" });

  // Switching panels away and back keeps the loaded state; the sync button reads the page again.
  await panelTab("资料").click();
  await panelTab("安全").click();
  await strip().getByRole("button", { name: "同步" }).click();
  await strip().getByText("安全设置已同步").waitFor();
  assert.equal(await page.getByRole("checkbox", { name: "登录时发送邮件通知" }).isChecked(), true);
  assert.equal(await field("enable_ips").inputValue(), "127.0.0.1\n10.0.0.8");
  const saved = (await serviceRequests("/premium_site_action-securityform")).filter((r) => r.method === "POST");
  assert.equal(saved.length, 1, "one save reached the service");
  await screenshots("account-security", ".settings-list");
});

test("add a wallet, verify it in two steps, and filter the list", async () => {
  await panelTab("钱包").click();
  await strip().getByText("钱包已同步").waitFor();
  // The demo account's seeded wallets: one "Active", one "Inactive" (which is not verified).
  await page.locator(".wallet-row.verified", { hasText: "TQ7eJ2m3yXH8sZ1p9cVbN4kLr6wFdA5gUt" }).waitFor();
  await page.locator(".wallet-row.pending", { hasText: "demo@zentiro.localhost" }).getByText("Inactive").waitFor();
  const summary = () => page.locator(".wallet-summary strong").allTextContents();
  assert.deepEqual(await summary(), ["2", "1", "1"]);
  await field("currency_id").selectOption({ label: "Alipay CNY" });
  await field("account").fill("demo.pay@example.com");
  // A second press while the slow add runs posts nothing more.
  await harness.service.call("faults", "POST", {
    path: "/premium_site_action-userwalletsform.html",
    kind: "delay",
    delayMs: "1500",
    times: "1",
  });
  const add = page.getByRole("button", { name: "添加钱包账号" });
  await add.click();
  await waitFor(() => add.isDisabled(), "the add button to be disabled while the add runs");
  await add.click({ force: true });
  await notice().getByText("账号已添加。").waitFor();
  await page.locator(".wallet-row", { hasText: "demo.pay@example.com" }).waitFor();
  const adds = (await serviceRequests("/premium_site_action-userwalletsform")).filter((r) => r.method === "POST");
  assert.equal(adds.length, 1, "the account is posted once");
  assert.equal(await field("account").inputValue(), "");
  const alipayHead = page.locator(".wallet-group", { hasText: "Alipay CNY" }).locator(".wallet-group-head em");
  assert.equal(await alipayHead.textContent(), "0/2 已验证");

  await page.locator(".wallet-row", { hasText: "demo.pay@example.com" }).click();
  const dialog = page.getByRole("dialog", { name: "钱包验证" });
  await dialog.getByText(/请从账号 demo\.pay@example\.com 向 Zentiro 转账/).waitFor();
  await screenshots("account-wallet-verify", ".inline-dialog");
  await dialog.getByRole("button", { name: "我已转账，提交验证" }).click();
  await notice()
    .getByText(/验证请求已提交/)
    .waitFor();
  await dialog.waitFor({ state: "detached" });

  // The service's review passes after its delay.
  await harness.service.call("clock?advance=60000", "POST");
  await strip().getByRole("button", { name: "同步" }).click();
  await page.locator(".wallet-row.verified", { hasText: "demo.pay@example.com" }).waitFor();
  assert.equal(await alipayHead.textContent(), "1/2 已验证");
  await page.locator(".wallet-filter button", { hasText: "待处理" }).click();
  await waitFor(async () => (await page.locator(".wallet-row").count()) === 1, "the pending filter");
  assert.equal(await page.locator(".wallet-row.pending").textContent(), "demo@zentiro.localhostInactive");
  await page.locator(".wallet-filter button", { hasText: "已验证" }).click();
  await waitFor(async () => (await page.locator(".wallet-row.verified").count()) === 2, "the verified filter");
  assert.equal(await page.locator(".wallet-row.pending").count(), 0);
  assert.deepEqual(await summary(), ["3", "2", "1"]);
  await screenshots("account-wallets", ".wallet-summary");
});

test("pass identity verification with two images picked in the file dialog", async () => {
  const slot = (label: string) => page.locator(".upload-card", { hasText: label });
  const passport = slot("Scan of your passport");
  const selfie = slot("Your upper body photo");
  await panelTab("KYC").click();
  await strip().getByText("认证页已同步").waitFor();
  assert.match(await field("id").inputValue(), /^\d+$/);
  assert.equal(await field("uv1").inputValue(), "Zhang");

  await passport.getByRole("button", { name: "选择图片" }).click();
  await passport.getByText("已选择图片，等待上传").waitFor();
  await passport.getByRole("button", { name: "上传" }).click();
  await passport.getByText("picked.png").waitFor();
  assert.match((await passport.getAttribute("class")) ?? "", /\buploaded\b/);

  await selfie.getByRole("button", { name: "选择图片" }).click();
  await selfie.getByRole("button", { name: "上传" }).click();
  await selfie.getByText("picked.png").waitFor();
  await page.locator(".kyc-metrics strong", { hasText: "2/2" }).waitFor();

  // Delete the selfie, then a file over the panel's 10 MB is refused by the host and never sent.
  await selfie.getByRole("button", { name: "删除" }).click();
  await selfie.getByText("未选择手持照").waitFor();
  const original = readFileSync(harness.dialogAnswer);
  const uploadsBefore = (await serviceRequests("/premium_site_action-userverify_upload")).length;
  truncateSync(harness.dialogAnswer, 60 * 1024 * 1024);
  try {
    await selfie.getByRole("button", { name: "选择图片" }).click();
    await selfie.getByRole("button", { name: "上传" }).click();
    await selfie.getByText("文件超过 10 MB 上限，请重新选择。").waitFor();
    assert.match((await selfie.getAttribute("class")) ?? "", /\berror\b/);
  } finally {
    writeFileSync(harness.dialogAnswer, original);
  }
  assert.equal((await serviceRequests("/premium_site_action-userverify_upload")).length, uploadsBefore, "nothing was sent");

  // A pick is good for one upload of the file as it was then: the file is picked again.
  await selfie.getByRole("button", { name: "选择图片" }).click();
  await selfie.getByRole("button", { name: "上传" }).click();
  await selfie.getByText("picked.png").waitFor();
  await page.locator(".kyc-overview", { hasText: "可以提交认证" }).waitFor();
  await screenshots("account-kyc-ready", ".kyc-upload-grid");

  // A surname that differs from the profile would be rejected by the service's own review; the
  // test control below decides instead.
  await field("uv1").fill("Chang");
  await page.getByRole("button", { name: "提交认证申请" }).click();
  await notice()
    .getByText(/认证申请已提交/)
    .waitFor();
  await page.locator(".kyc-history-list", { hasText: "Pending" }).waitFor();
  await page.locator(".kyc-overview", { hasText: "认证记录审核中" }).waitFor();

  // The review test control approves the request; the next sync reads the approval, which is
  // what unlocks the directions that need identity verification.
  await harness.service.call(`userverify/review?login=${demoLogin}&outcome=approved`, "POST");
  await strip().getByRole("button", { name: "同步" }).click();
  await page.locator(".kyc-overview.success", { hasText: "认证记录已通过" }).waitFor();
  await page.locator(".kyc-history-list .success", { hasText: "Approved" }).waitFor();
  await screenshots("account-kyc-approved", ".kyc-overview");
});
