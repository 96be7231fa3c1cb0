// The account scrapers over pages saved from the local service, plus small pages for the
// shapes it does not produce.
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import { parseSecurityPage } from "./securityPage";
import { isVerifiedStatus, parseWalletVerifyDialog, parseWalletsPage, walletGroups, walletStats } from "./walletsPage";
import { parseKycPage } from "./kycPage";

const fixture = (name: string) => readFileSync(join(__dirname, "fixtures", name), "utf8");

describe("parseSecurityPage", () => {
  it("reads the switches, the IP list and the labels of the service's page", () => {
    const page = parseSecurityPage(fixture("security.html"));
    // sec_lostpass has no selected option and "0" first; alogs_email has "1" selected.
    expect(page.settings).toEqual({ sec_lostpass: false, alogs_email: true, email_login: false, enable_ips: "127.0.0.1\n10.0.0.8" });
    expect(page.fields.map((field) => [field.name, field.label, field.present])).toEqual([
      ["pass", "新密码", true],
      ["pass2", "重复新密码", true],
      ["sec_lostpass", "允许找回密码", true],
      ["alogs_email", "登录时发送邮件通知", true],
      ["email_login", "登录需要邮箱 PIN", true],
      ["enable_ips", "允许登录的 IP 地址", true],
    ]);
  });

  it.each<[string, string, Partial<ReturnType<typeof parseSecurityPage>["settings"]>, string[]]>([
    [
      "no ajax form: the whole body, the first option marked selected",
      `<div><select name="sec_lostpass"><option value="0">否</option><option value="1" selected>是</option></select></div>`,
      { sec_lostpass: true, alogs_email: false, enable_ips: "" },
      ["pass", "pass2", "alogs_email", "email_login", "enable_ips"],
    ],
    [
      "a sign-in form instead of the settings",
      `<form class="ajax_post_form loginform"><input name="logmail"><input name="pass" type="password"></form>`,
      { sec_lostpass: false, email_login: false },
      ["pass2", "sec_lostpass", "alogs_email", "email_login", "enable_ips"],
    ],
  ])("%s", (_name, html, settings, missing) => {
    const page = parseSecurityPage(html);
    expect(page.settings).toMatchObject(settings);
    expect(page.fields.filter((field) => !field.present).map((field) => field.name)).toEqual(missing);
    expect(page.fields.find((field) => field.name === "enable_ips")?.label).toBe("enable_ips");
  });
});

describe("isVerifiedStatus", () => {
  it.each<[string, boolean]>([
    ["Verified", true],
    ["Confirmed", true],
    ["Active", true],
    ["已验证", true],
    ["Not verified", false],
    ["Unverified · 去验证", false],
    ["Inactive", false],
    ["Unconfirmed", false],
    ["未验证", false],
    ["Not confirmed", false],
    ["Non-active", false],
    ["Pending review", false],
    ["Confirm", false],
    ["", false],
  ])("%j → %s", (text, verified) => {
    expect(isVerifiedStatus(text)).toBe(verified);
  });
});

describe("parseWalletsPage", () => {
  it("reads rows, ids from data-id or the link, options and the redirect value", () => {
    const page = parseWalletsPage(fixture("userwallets.html"));
    expect(page.wallets).toEqual([
      { id: "43", paymentSystem: "Alipay CNY", account: "alice.pay@example.com", actionText: "Confirmed", verified: true },
      { id: "44", paymentSystem: "Alipay CNY", account: "alice.two@example.com", actionText: "Active", verified: true },
      { id: "45", paymentSystem: "Alipay CNY", account: "alice.three@example.com", actionText: "Pending review", verified: false },
      {
        id: "46",
        paymentSystem: "Tether TRC20 USDT",
        account: "TQ7eJ2m3yXH8sZ1p9cVbN4kLr6wFdA5gUt",
        actionText: "Not verified",
        verified: false,
      },
    ]);
    expect(page.redir).toBe("/zh/userwallets/");
    expect(page.emptyText).toBe("");
    expect(page.options.length).toBeGreaterThan(5);
    expect(page.options.some((option) => option.value === "0" || option.value === "")).toBe(false);
    expect(page.options).toContainEqual({ value: "55", label: "Alipay CNY" });
  });

  it("gives the service's empty text for a list without rows", () => {
    expect(parseWalletsPage(fixture("userwallets-empty.html"))).toMatchObject({ wallets: [], emptyText: "No items" });
    const bare = parseWalletsPage(`<div class="userwallets"><table><tbody><tr><td>No items</td></tr></tbody></table></div>`);
    expect(bare.emptyText).toBe("No items");
  });

  it("skips one-cell rows and leaves a two-cell row without a state; an account never counts as a state", () => {
    const page = parseWalletsPage(`<div class="userwallets"><table><tbody>
      <tr><td colspan="3">Group</td></tr>
      <tr><td>Volet USD</td><td>active.trader@example.com</td></tr>
      <tr><td></td><td>x</td><td><a href="/w/?a=1&id=42">Verified</a></td></tr>
    </tbody></table></div>`);
    expect(page.wallets).toEqual([
      { id: undefined, paymentSystem: "Volet USD", account: "active.trader@example.com", actionText: undefined, verified: false },
      { id: "42", paymentSystem: "", account: "x", actionText: "Verified", verified: true },
    ]);
  });

  it("counts all wallets, groups the filtered ones in first-appearance order", () => {
    const { wallets } = parseWalletsPage(fixture("userwallets.html"));
    expect(walletStats(wallets)).toEqual({ total: 4, verified: 2, pending: 2 });
    expect(walletGroups(wallets, "all").map((group) => [group.paymentSystem, group.verified, group.total])).toEqual([
      ["Alipay CNY", 2, 3],
      ["Tether TRC20 USDT", 0, 1],
    ]);
    expect(walletGroups(wallets, "pending").map((group) => group.wallets.map((wallet) => wallet.id))).toEqual([["45"], ["46"]]);
    expect(walletGroups(wallets.slice(0, 2), "pending")).toEqual([]);
    expect(walletGroups([{ paymentSystem: "", account: "a", verified: false }], "all")[0]?.paymentSystem).toBe("未命名支付系统");
  });
});

describe("parseWalletVerifyDialog", () => {
  it("reads the service's instructions and its confirm element", () => {
    const dialog = parseWalletVerifyDialog(fixture("info_userwallets.html"), "1", "/fallback/");
    expect(dialog).toMatchObject({
      title: "验证 Tether TRC20 USDT 账号",
      actionId: "46",
      redir: "/zh/userwallets/",
      waitTitle: "正在提交验证请求…",
      actionText: "我已转账，提交验证",
      resultText: undefined,
    });
    expect(dialog.message).toMatch(/^验证 Tether TRC20 USDT 账号 请从账号 TQ7e.* 转账后点击下方按钮提交验证，审核通常需要几分钟。$/);
    expect(dialog.message).not.toContain("我已转账");
  });

  it("falls back to the row's id, the page's redirect and the default texts", () => {
    const dialog = parseWalletVerifyDialog(`<div class="resultgo_walletverify">审核中</div><button>ok</button>`, "7", "/zh/userwallets/");
    expect(dialog).toEqual({
      title: "验证钱包",
      message: "审核中",
      actionId: "7",
      redir: "/zh/userwallets/",
      waitTitle: undefined,
      actionText: "确认验证",
      resultText: "审核中",
    });
    expect(parseWalletVerifyDialog("", "7", "").message).toBe("请确认该钱包账号的验证操作。");
  });
});

describe("parseKycPage", () => {
  it("reads a page without uploads or requests", () => {
    const page = parseKycPage(fixture("userverify-empty.html"));
    expect(page.id).toMatch(/^\d+$/);
    expect(page.slots.passport).toMatchObject({ key: "passport", title: "Scan of your passport", uploaded: false });
    expect(page.slots.selfie).toMatchObject({ key: "selfie", title: "Your upper body photo", uploaded: false });
    expect(page.slots.passport.sampleImage).toBe("https://exchange.localhost:8443/wp-content/uploads/userverify/sample-passport.png");
    expect(page.slots.passport.description).toBeTruthy();
    expect(page.instructions).toHaveLength(4);
    expect(page).toMatchObject({ requests: [], hasExistingRequests: false });
  });

  it("reads uploaded files with their delete ids and the history, newest first", () => {
    const page = parseKycPage(fixture("userverify.html"));
    expect(page.slots.passport).toMatchObject({ uploaded: true, uploadedText: "passport.png", deleteId: "91" });
    expect(page.slots.selfie).toMatchObject({ uploaded: true, uploadedText: "me2.png", deleteId: "93" });
    expect(page.requests.map((request) => request.status)).toEqual(["Pending · 审核中", "Rejected · 姓名与账户资料不一致"]);
    expect(page.requests[0]?.date).toMatch(/^\d\d\.\d\d\.\d{4} \d\d:\d\d$/);
  });

  it.each<[string, string, Partial<ReturnType<typeof parseKycPage>>]>([
    [
      "slot 6 is ignored; defaults stand in",
      `<form class="usveajaxform"><input name="theid" value="6"><input name="id" value="12"><div class="ustbl_title">Other</div></form>`,
      {
        id: "12",
        slots: {
          passport: { key: "passport", title: "Scan of your passport", uploaded: false },
          selfie: { key: "selfie", title: "Your upper body photo", uploaded: false },
        },
      },
    ],
    [
      "a file id from the result's hidden input; empty history rows and No items dropped",
      `<form class="usveajaxform"><input name="theid" value="5"><div class="ustbl_res"><input name="id" value="77"></div></form>
       <div class="userverify_table"><table><tbody><tr><td>01.01.2026</td><td></td></tr><tr><td colspan="2">No items</td><td>x</td></tr></tbody></table></div>`,
      {
        id: "77",
        requests: [],
        hasExistingRequests: false,
        slots: {
          passport: { key: "passport", title: "Scan of your passport", uploaded: false },
          selfie: { key: "selfie", title: "Your upper body photo", uploaded: true, deleteId: "77", uploadedText: undefined },
        },
      },
    ],
  ])("%s", (_name, html, expected) => {
    expect(parseKycPage(html)).toMatchObject(expected);
  });
});
