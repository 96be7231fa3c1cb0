// What the order scenarios share: the order form of the default direction filled in, a create
// sent, the service's count of creates and its fault control, and the parts of the screen they
// read. The page and harness come through getters: the session opens them after this is set up.
import type { Page } from "playwright-core";
import type { Harness } from "./harness";
import { readCaptchaAnswer } from "./pageSession";

export const recentOrdersKey = "zentiro.recentOrders.v1";
export const orderEmail = "demo@zentiro.localhost";
export const createPath = "/premium_site_action-create_bid.html";

export function orderSteps(session: () => { harness: Harness; page: Page }) {
  const page = () => session().page;
  const harness = () => session().harness;
  const captchaAnswer = () => readCaptchaAnswer(harness(), page(), { refreshReady: true });
  return {
    captchaAnswer,
    tab: (name: string) => page().getByRole("navigation", { name: "主导航" }).getByRole("button", { name }),
    banner: () => page().locator(".app-content > .notice"),
    createButton: () => page().locator(".exchange-workspace > .primary-action"),
    statusTitle: () => page().locator(".order-status-card .order-overview-band strong"),
    statusLine: () => page().locator(".order-status-card .order-overview-band small"),
    trackedHash: async () => (await page().locator(".order-status-card .rate-grid .copyable-value b").textContent())!.trim(),

    async serviceCreates(): Promise<number> {
      const answer = (await harness().service.call(`requests?path=${encodeURIComponent(createPath)}`)) as { requests: unknown[] };
      return answer.requests.length;
    },

    async fault(form: Record<string, string>): Promise<void> {
      await harness().service.call("faults", "POST", form);
    },

    async fillOrderForm(): Promise<void> {
      const field = (label: string) => page().locator(".dynamic-field", { hasText: label }).locator("input");
      await field("Alipay 付款账号").fill("13800138000");
      await field("付款人实名").fill("张三");
      await field("USDT TRC20 收款地址").fill("TQ7eJ2m3yXH8sZ1p9cVbN4kLr6wFdA5gUt");
      await field("邮箱").fill(orderEmail);
      const rules = page().getByLabel("我已阅读并同意兑换规则和 AML/KYC 政策");
      if (!(await rules.isChecked())) await rules.check();
    },

    async submitOrder(): Promise<void> {
      await page()
        .getByLabel("验证码答案")
        .fill(await captchaAnswer());
      await page().locator(".exchange-workspace > .primary-action").click();
    },
  };
}
