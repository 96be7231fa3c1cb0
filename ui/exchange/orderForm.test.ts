import { describe, expect, it } from "vitest";
import { encodeForm } from "../core/actionClient";
import { fixture } from "./fixtures/load";
import { buildBidBody, cleanLabel, emptyOrderForm, orderFormEmail, parseOrderForm, validateOrderValues, valuesForForm } from "./orderForm";
import type { DynamicOrderForm } from "./orderForm";

const origin = "https://exchange.localhost:8443";
const summary = (form: DynamicOrderForm) => form.fields.map((field) => [field.name, field.type, field.group, field.required, field.label]);

describe("parseOrderForm on the service's exchange pages", () => {
  it("reads the fields of direction 154 with their groups, labels, marks, help and options", () => {
    const form = parseOrderForm(fixture("exchange-154.html"), { id: "154" });
    expect(summary(form)).toEqual([
      ["account1", "text", "payment", true, "Alipay 付款账号"],
      ["cf1", "text", "payment", true, "付款人实名"],
      ["pay_method", "select", "payment", false, "付款方式"],
      ["account2", "text", "recipient", true, "USDT TRC20 收款地址"],
      ["cf6", "email", "contact", true, "邮箱"],
      ["cf4", "text", "contact", false, "手机号"],
      ["check_rule", "checkbox", "options", true, "我已阅读并同意兑换规则和 AML/KYC 政策"],
      ["check_data", "checkbox", "options", false, "记住我的资料，下次自动填写"],
    ]);
    const field = (name: string) => form.fields.find((item) => item.name === name)!;
    expect(field("account1")).toMatchObject({ help: "填写您付款使用的Alipay登录账号。", placeholder: "手机号或邮箱" });
    expect(field("cf4").help).toBeUndefined();
    expect(field("pay_method").options).toEqual([
      { value: "balance", label: "账户余额" },
      { value: "yuebao", label: "余额宝" },
      { value: "card", label: "储蓄卡" },
    ]);
    expect(form.hidden).toEqual({ direction_id: "154", bid_token: "0123456789abcdef" });
    expect(form.directionId).toBe("154");
    expect(form.captcha).toEqual({
      left: `${origin}/captcha/l.png?rid=03593`,
      right: `${origin}/captcha/r.png?rid=03593`,
      symbol: "+",
    });
    expect(form.notices).toEqual(["人工处理方向：北京时间 09:00–23:00 内付款的订单通常在 30 分钟内完成。"]);
    expect(form.kycBlocked).toBe(false);
  });

  it("the identity notice blocks; a textarea and the first of a radio group become fields", () => {
    const form = parseOrderForm(fixture("exchange-57-kyc.html"), { id: "57" });
    expect(form.kycBlocked).toBe(true);
    expect(form.notices[0]).toContain("identity verification");
    expect(form.fields.filter((field) => field.name === "notify_by")).toEqual([
      { name: "notify_by", label: "邮件通知", type: "text", required: false, group: "options" },
    ]);
    expect(form.fields.find((field) => field.name === "comment")).toMatchObject({ type: "textarea", group: "contact" });
  });

  it.each<[string, string, Partial<DynamicOrderForm>]>([
    [
      "hidden sum1c and number are neither fields nor hidden values; others are posted",
      '<form class="ajax_post_bids"><input type="hidden" name="sum1c" value="1"><input type="hidden" name="number" value="2"><input type="hidden" name="token" value=" t "></form>',
      { hidden: { direction_id: "9", token: " t " }, fields: [] },
    ],
    [
      "the page's own direction id wins; an empty one falls back",
      '<div id="exch_html"><span class="js_direction_id" value="">x</span><input name="direction_id" value="77"></div>',
      { directionId: "9" },
    ],
    [
      "direction id from the first matching input",
      '<div id="exch_html"><input type="hidden" name="direction_id" value="77"></div>',
      { directionId: "77", hidden: { direction_id: "77" } },
    ],
    [
      "submit, button and search inputs are skipped; a nameless input too",
      '<form class="ajax_post_bids"><input type="submit" name="go"><input type="button" name="b"><input type="search" name="s"><input value="x"></form>',
      { fields: [] },
    ],
    [
      "the identity phrase ignores case",
      '<div class="notice_message"><div class="text">Please Complete The Identity check</div></div>',
      { kycBlocked: true, notices: ["Please Complete The Identity check"] },
    ],
    ["a blank page gives the empty form", "   ", emptyOrderForm({ id: "9" })],
  ])("%s", (_name, page, expected) => {
    expect(parseOrderForm(page, { id: "9" })).toMatchObject(expected);
  });

  it.each<[string, string, [string, string, string][]]>([
    [
      "a contact line inside the recipient column is contact",
      '<div class="xchange_div_col_get"><div class="xchange_pers_line"><span class="xchange_pers_label">Mail:</span><input name="m"></div><div class="xchange_curs_line"><input name="r" id="r1"></div></div><label for="r1">Wallet *:</label>',
      [
        ["m", "contact", "Mail"],
        ["r", "recipient", "Wallet"],
      ],
    ],
    [
      "label fallback chain: wrapping label (a colon before trailing blanks stays), then the name",
      '<label>Card no.  : <input name="card"></label><input name="plain">',
      [
        ["card", "payment", "Card no.:"],
        ["plain", "payment", "plain"],
      ],
    ],
  ])("%s", (_name, page, expected) => {
    expect(parseOrderForm(page, { id: "9" }).fields.map((field) => [field.name, field.group, field.label])).toEqual(expected);
  });

  it.each([
    ["Account number *:", "Account number"],
    ["Name :  ", "Name:"],
    ["E-mail:", "E-mail"],
    ["  a\n\t b ", "a b"],
  ])("cleanLabel(%j) = %j", (text, label) => {
    expect(cleanLabel(text)).toBe(label);
  });
});

describe("order values and the create_bid body", () => {
  const form = parseOrderForm(fixture("exchange-154.html"), { id: "154" });

  it("a new form keeps held values of its fields and drops the rest, the captcha answer too", () => {
    expect(valuesForForm(form, { cf6: "a@b.cn", number: "7", gone: "x" })).toEqual({
      account1: "",
      cf1: "",
      pay_method: "",
      account2: "",
      cf6: "a@b.cn",
      cf4: "",
      check_rule: false,
      check_data: false,
    });
  });

  it.each<[string, Record<string, string | boolean>, Record<string, string>]>([
    [
      "required text fields and the captcha; unticked required box passes",
      { account1: " ", check_rule: false },
      { account1: "请填写此项", cf1: "请填写此项", account2: "请填写此项", cf6: "请填写此项", number: "请输入验证码结果" },
    ],
    ["all filled", { account1: "1", cf1: "2", account2: "3", cf6: "4", number: "5" }, {}],
  ])("validateOrderValues: %s", (_name, values, errors) => {
    expect(validateOrderValues(form, values)).toEqual(errors);
  });

  it("posts hidden values, direction, amount, fields in order (boxes as 1/0) and the captcha answer", () => {
    const body = buildBidBody(form, "1000.5", { ...valuesForForm(form, {}), account1: "138", check_rule: true, number: "12" });
    expect(encodeForm(body)).toBe(
      "direction_id=154&bid_token=0123456789abcdef&sum1=1000.5&account1=138&cf1=&pay_method=&account2=&cf6=&cf4=&check_rule=1&check_data=0&number=12",
    );
  });

  it("a form without fields still posts hidden values, direction, amount and captcha answer", () => {
    expect(buildBidBody(emptyOrderForm({ id: "9" }), "5", { number: "3" })).toEqual({ direction_id: "9", sum1: "5", number: "3" });
    expect(validateOrderValues(emptyOrderForm({ id: "9" }), { number: "3" })).toEqual({});
  });

  it("the order's e-mail comes from cf6, else email, else the first e-mail field", () => {
    expect(orderFormEmail(form, { cf6: " a@b.cn " })).toBe("a@b.cn");
    expect(
      orderFormEmail(
        { ...form, fields: [{ name: "mail", label: "m", type: "email", required: false, group: "contact" }] },
        { mail: "m@x.io" },
      ),
    ).toBe("m@x.io");
  });
});
