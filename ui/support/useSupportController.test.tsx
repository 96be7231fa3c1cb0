// The support controller against a scripted host: what each submit sends, its states and
// notices, the after-success steps, the hand-offs and the resets.
import { act, renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { deferred, entryPage, installFakeBridge, jsonResponse, response } from "../testing/fakeBridge";
import type { FakeBridge } from "../testing/fakeBridge";
import type { Notice } from "../core/notice";
import { clearSiteSession } from "../core/siteSession";
import type { SupportPanel } from "./supportForms";
import { useSupportController } from "./useSupportController";
import type { SupportControllerDeps } from "./useSupportController";

let bridge: FakeBridge;
let answer: () => unknown;
const sent: { action: string; body: URLSearchParams }[] = [];

beforeEach(() => {
  clearSiteSession();
  sent.length = 0;
  answer = () => ({ status: "success" });
  bridge = installFakeBridge(async (cmd, args) => {
    if (cmd === "backend_session_state") return { hasCookies: true };
    const request = args.request as { url: string; body?: string };
    const action = /premium_site_action-([a-z_]+)\.html/.exec(request.url)?.[1];
    if (!action) return response(entryPage("y1"));
    if (action === "set_site_lang") return response("", 302);
    sent.push({ action, body: new URLSearchParams(request.body ?? "") });
    const value = await answer();
    return typeof value === "string" ? response(value, 500) : jsonResponse(value);
  });
});
afterEach(() => bridge.uninstall());

function setup(overrides: Partial<SupportControllerDeps> = {}) {
  const notices: (Notice | null)[] = [];
  const busy: boolean[] = [];
  const deps: SupportControllerDeps = {
    supportPanel: "contact",
    setActiveTab: vi.fn(),
    setSupportPanel: vi.fn(),
    setIsBusy: (value) => busy.push(value),
    showNotice: (notice) => notices.push(notice),
    clearNotice: () => notices.push(null),
    applyCaptchaResponse: vi.fn(),
    requireAuthenticatedForAction: () => true,
    ...overrides,
  };
  const hook = renderHook((p: SupportControllerDeps) => useSupportController(p), { initialProps: deps });
  const switchPanel = (panel: SupportPanel) => hook.rerender({ ...deps, supportPanel: panel });
  return { hook, deps, notices, busy, switchPanel, get: () => hook.result.current };
}

const filledContact = { name: "Li", email: "li@example.com", exchange_id: "", text: "到账了吗？", number: "12" };

describe("support submit", () => {
  it("sends every contact field with submit Send, empties text and captcha after success", async () => {
    const t = setup();
    act(() => t.get().setContactForm(filledContact));
    answer = () => ({ status: "success", status_text: "<p>留言已发送</p>", ncapt1: "a.png" });
    await act(() => t.get().handleSubmitContactMessage());
    expect(sent.map((s) => [s.action, [...s.body]])).toEqual([
      [
        "contactform",
        [
          ["name", "Li"],
          ["email", "li@example.com"],
          ["exchange_id", ""],
          ["text", "到账了吗？"],
          ["number", "12"],
          ["submit", "Send"],
        ],
      ],
    ]);
    expect(t.deps.applyCaptchaResponse).toHaveBeenCalledWith(expect.objectContaining({ ncapt1: "a.png" }));
    expect(t.get().supportSubmitState).toBe("success");
    expect(t.notices).toEqual([null, { tone: "success", text: "留言已发送", origin: "support-form:contact" }]);
    expect(t.busy).toEqual([true, false]);
    expect(t.get().contactForm).toEqual({ ...filledContact, text: "", number: "" });
  });

  it("checks before sending: highlighted fields, one error notice, nothing sent", async () => {
    const t = setup();
    await act(() => t.get().handleSubmitReviewMessage());
    expect(sent).toEqual([]);
    expect(t.get().supportSubmitState).toBe("error");
    expect(t.notices).toEqual([{ tone: "error", text: "请先修正高亮字段。", origin: "support-form:review" }]);
    expect(t.get().getSupportFieldError("review", "email")).toBe("请填写邮箱。");
    act(() => t.get().clearSupportFieldError("review", "email"));
    expect(t.get().getSupportFieldError("review", "email")).toBeUndefined();
    expect(t.get().getSupportFieldError("review", "name")).toBe("请填写姓名。");
  });

  it.each([
    [
      "field errors with a text",
      { status: "error", status_text: "请检查表单字段。", error_fields: { captcha: "验证码错误" } },
      { tone: "error", text: "请检查表单字段。", origin: "support-form:contact" },
      { "contact.number": "验证码错误" },
    ],
    [
      "field errors without a text",
      { status: "error", errors: ["order"] },
      { tone: "error", text: "请检查表单字段。", origin: "support-form:contact" },
      { "contact.exchange_id": "请检查此项" },
    ],
    [
      "a refusal with the service's text",
      { status: "error", status_text: "今日反馈已达上限" },
      { tone: "error", text: "今日反馈已达上限", origin: "support-form:contact" },
      {},
    ],
    [
      "a refusal without a text never reads as a success",
      { status: "error" },
      { tone: "error", text: "提交失败，请稍后重试。", origin: "support-form:contact" },
      {},
    ],
    [
      "a failed call",
      "oops",
      { tone: "info", text: "服务暂时出错（代码 500），请稍后重试。", lasting: true, origin: "support-form:contact" },
      {},
    ],
  ])("%s", async (_label, reply, notice, errors) => {
    const t = setup();
    act(() => t.get().setContactForm(filledContact));
    answer = () => reply;
    await act(() => t.get().handleSubmitContactMessage());
    expect(t.get().supportSubmitState).toBe("error");
    expect(t.notices.at(-1)).toEqual(notice);
    expect(t.get().supportErrors).toEqual(errors);
    expect(t.get().contactForm).toEqual(filledContact);
    expect(t.busy).toEqual([true, false]);
  });

  it("is submitting while the call runs; a reserve request keeps its fields after success", async () => {
    const t = setup({ supportPanel: "reserve" });
    const filled = { id: "231", sum: "", email: "li@example.com", number: "5" };
    act(() => t.get().setReserveForm(filled));
    const pending = deferred<unknown>();
    answer = () => pending.promise;
    let done!: Promise<void>;
    act(() => {
      done = t.get().handleSubmitReserveRequest();
    });
    await vi.waitFor(() => expect(sent).toHaveLength(1));
    expect(t.get().isSupportSubmitting).toBe(true);
    await act(async () => {
      pending.resolve({ status: "success" });
      await done;
    });
    expect(t.notices.at(-1)).toEqual({ tone: "success", text: "预约请求已提交", origin: "support-form:reserve" });
    expect(t.get().reserveForm).toEqual(filled);
  });

  it("payout asks for a sign-in first and sends nothing when refused", async () => {
    const gate = vi.fn(() => false);
    const t = setup({ requireAuthenticatedForAction: gate });
    act(() => t.get().setPayoutForm({ currency_id: "72", account: "T1" }));
    await act(() => t.get().handleSubmitPayoutRequest());
    expect(gate).toHaveBeenCalledWith({ label: "提交联盟提现", tab: "support", supportPanel: "payout" });
    expect(sent).toEqual([]);
    gate.mockReturnValue(true);
    await act(() => t.get().handleSubmitPayoutRequest());
    expect([...sent[0]!.body]).toEqual([
      ["currency_id", "72"],
      ["account", "T1"],
      ["submit", "Send"],
    ]);
    expect(t.notices.at(-1)).toEqual({ tone: "success", text: "提现请求已提交", origin: "support-form:payout" });
  });
});

describe("support hand-offs and resets", () => {
  it("an order fills the contact form and opens its panel", () => {
    const t = setup();
    act(() => t.get().prefillContactFromOrder("1001", "li@example.com"));
    expect(t.get().contactForm).toMatchObject({ exchange_id: "1001", email: "li@example.com", text: "请协助查看订单 1001 的当前状态。" });
    expect(t.deps.setSupportPanel).toHaveBeenCalledWith("contact");
    expect(t.deps.setActiveTab).toHaveBeenCalledWith("support");
  });

  it("the exchange direction fills the reserve request; a panel switch clears errors but keeps forms; sign-out empties all", async () => {
    const t = setup();
    const direction = { id: "231", reserve: "88000", give: { code: "USDT", label: "Tether" }, get: { code: "CNY", label: "支付宝" } };
    act(() => t.get().handleReserveCurrentDirection(direction, "500", { cf6: "li@example.com" }));
    expect(t.get().reserveForm).toEqual({ id: "231", sum: "500", email: "li@example.com", number: "" });
    expect(t.get().reserveSourceDirection).toBe(direction);
    expect(t.deps.setSupportPanel).toHaveBeenCalledWith("reserve");
    expect(t.notices.at(-1)).toEqual({ tone: "info", text: "已带入 USDT → CNY 的预约信息。" });

    await act(() => t.get().handleSubmitContactMessage());
    expect(Object.keys(t.get().supportErrors)).not.toHaveLength(0);
    t.switchPanel("review");
    expect(t.get().supportErrors).toEqual({});
    expect(t.get().supportSubmitState).toBe("idle");
    expect(t.get().reserveForm.id).toBe("231");

    act(() => t.get().resetSupportState());
    expect(t.get().reserveForm).toEqual({ id: "", sum: "", email: "", number: "" });
    expect(t.get().reserveSourceDirection).toBeNull();
  });
});
