import { describe, expect, it } from "vitest";
import {
  contactFromOrder,
  emptySupportForm,
  mapSupportFieldErrors,
  reserveFromDirection,
  reserveNoticeText,
  validateContactForm,
  validatePayoutForm,
  validateReserveForm,
  validateReviewForm,
} from "./supportForms";
import type { SupportFormName } from "./supportForms";

describe("support form checks", () => {
  it.each([
    [
      "contact, empty",
      validateContactForm(emptySupportForm("contact")),
      {
        "contact.name": "请填写姓名。",
        "contact.email": "请填写邮箱。",
        "contact.text": "请填写问题描述。",
        "contact.number": "请填写验证码。",
      },
    ],
    [
      "contact, no order id needed",
      validateContactForm({ name: "Li", email: "li@example.com", exchange_id: "", text: "到账？", number: "7" }),
      {},
    ],
    [
      "review, bad e-mail and blank text",
      validateReviewForm({ name: "Li", email: "li@", text: "  ", number: "7" }),
      {
        "review.email": "请输入有效的邮箱。",
        "review.text": "请填写评价内容。",
      },
    ],
    [
      "reserve, empty: the amount is optional",
      validateReserveForm(emptySupportForm("reserve")),
      {
        "reserve.id": "请填写方向/储备 ID。",
        "reserve.email": "请填写联系邮箱。",
        "reserve.number": "请填写验证码。",
      },
    ],
    [
      "reserve, malformed e-mail",
      validateReserveForm({ id: "231", sum: "", email: "nope", number: "3" }),
      {
        "reserve.email": "请输入有效的联系邮箱。",
      },
    ],
    [
      "payout, empty",
      validatePayoutForm(emptySupportForm("payout")),
      {
        "payout.currency_id": "请填写提现支付系统。",
        "payout.account": "请填写提现账号。",
      },
    ],
  ])("%s", (_label, errors, expected) => {
    expect(errors).toEqual(expected);
  });
});

describe("the service's field errors on a support form", () => {
  it.each<[string, SupportFormName, unknown, Record<string, string>]>([
    [
      "aliases in a map under error_fields",
      "contact",
      { error_fields: { Captcha: "验证码错误", mail: "邮箱不对", order: "未找到", message: "太短" } },
      {
        "contact.number": "验证码错误",
        "contact.email": "邮箱不对",
        "contact.exchange_id": "未找到",
        "contact.text": "太短",
      },
    ],
    [
      "an order name is dropped on the review form",
      "review",
      {
        errors: [
          { name: "order", text: "未找到" },
          { name: "review", text: "太短" },
        ],
      },
      {
        "review.text": "太短",
      },
    ],
    [
      "records with field and message, names of other forms dropped",
      "reserve",
      {
        error_fields: [
          { field: "direction_id", message: "没有方向" },
          { field: "amount", message: "金额不对" },
          { field: "purse", message: "x" },
        ],
      },
      {
        "reserve.id": "没有方向",
        "reserve.sum": "金额不对",
      },
    ],
    [
      "a list of names under errors",
      "payout",
      { errors: ["paysystem", " Wallet "] },
      {
        "payout.currency_id": "请检查此项",
        "payout.account": "请检查此项",
      },
    ],
    ["a refusal without field errors", "contact", { status: "error", status_text: "稍后再试" }, {}],
  ])("%s", (_label, form, answer, expected) => {
    expect(mapSupportFieldErrors(answer, form)).toEqual(expected);
  });
});

describe("hand-offs", () => {
  it.each([
    [
      "id and e-mail fill an empty form",
      ["1001", "li@example.com"],
      emptySupportForm("contact"),
      {
        exchange_id: "1001",
        email: "li@example.com",
        text: "请协助查看订单 1001 的当前状态。",
      },
    ],
    [
      "a typed text and e-mail stay; an empty id keeps the form's",
      ["", ""],
      { ...emptySupportForm("contact"), exchange_id: "7", email: "a@b.co", text: "我的问题" },
      {
        exchange_id: "7",
        email: "a@b.co",
        text: "我的问题",
      },
    ],
    ["no id: the general text", ["", "li@example.com"], emptySupportForm("contact"), { text: "请协助查看我的订单状态。" }],
  ])("contact from an order: %s", (_label, [id, email], form, expected) => {
    expect(contactFromOrder(form, id!, email!)).toMatchObject(expected);
  });

  const direction = {
    id: "231",
    reserve: "88000",
    give: { code: "USDT", label: "Tether TRC20" },
    get: { code: "CNY", label: "支付宝 CNY" },
  };

  it.each([
    [
      "cf6 fills an empty e-mail",
      emptySupportForm("reserve"),
      { cf6: " li@example.com ", email: "other@example.com" },
      { id: "231", sum: "500", email: "li@example.com" },
    ],
    ["email when there is no cf6", emptySupportForm("reserve"), { email: "other@example.com" }, { email: "other@example.com" }],
    [
      "a typed e-mail stays",
      { ...emptySupportForm("reserve"), email: "mine@example.com", number: "4" },
      { cf6: "li@example.com" },
      { email: "mine@example.com", number: "4" },
    ],
  ])("reserve from the exchange screen: %s", (_label, form, values, expected) => {
    expect(reserveFromDirection(form, direction, "500", values)).toMatchObject(expected);
  });

  it("names the direction in the notice", () => {
    expect(reserveNoticeText(direction)).toBe("已带入 USDT → CNY 的预约信息。");
  });
});
