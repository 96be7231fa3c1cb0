// The four support forms: fields, checks, how the service's field errors map onto them, and
// the hand-offs that fill them from the orders and exchange screens.
import { fieldKey, mapFieldErrors, requireText, validateEmail, walletFieldAliases } from "../core/messages";
import type { FieldErrors } from "../core/messages";

export type SupportPanel = "contact" | "review" | "reserve" | "payout" | "content";
export type SupportFormName = "contact" | "review" | "reserve" | "payout";

export const supportPanels: readonly { key: SupportPanel; label: string }[] = [
  { key: "contact", label: "反馈" },
  { key: "review", label: "评价" },
  { key: "reserve", label: "预约" },
  { key: "payout", label: "提现" },
  { key: "content", label: "内容" },
];

const supportFormFields = {
  contact: ["name", "email", "exchange_id", "text", "number"],
  review: ["name", "email", "text", "number"],
  reserve: ["id", "sum", "email", "number"],
  payout: ["currency_id", "account"],
} as const satisfies Record<SupportFormName, readonly string[]>;

type Form<N extends SupportFormName> = Record<(typeof supportFormFields)[N][number], string>;
export type ContactForm = Form<"contact">;
export type ReviewForm = Form<"review">;
export type ReserveForm = Form<"reserve">;
export type PayoutForm = Form<"payout">;
export interface SupportForms {
  contact: ContactForm;
  review: ReviewForm;
  reserve: ReserveForm;
  payout: PayoutForm;
}

export function emptySupportForm<N extends SupportFormName>(name: N): SupportForms[N] {
  return Object.fromEntries(supportFormFields[name].map((field) => [field, ""])) as SupportForms[N];
}

export const supportActions: Record<SupportFormName, string> = {
  contact: "contactform",
  review: "reviewsform",
  reserve: "reservform",
  payout: "payoutform",
};

export const supportSuccessTexts: Record<SupportFormName, string> = {
  contact: "反馈已发送",
  review: "评价已提交",
  reserve: "预约请求已提交",
  payout: "提现请求已提交",
};

/** Shown for a refusal that names no field and brings no text of its own. */
export const supportRefusalText = "提交失败，请稍后重试。";

const supportFieldAliases: Record<string, string> = {
  captcha: "number",
  user_pin: "number",
  mail: "email",
  message: "text",
  comment: "text",
  review: "text",
  exchange: "exchange_id",
  exchangeid: "exchange_id",
  order: "exchange_id",
  order_id: "exchange_id",
  bid_id: "exchange_id",
  direction_id: "id",
  reserve_id: "id",
  request_id: "id",
  amount: "sum",
  ...walletFieldAliases,
};

/** The answer's field errors on the submitted form's fields, keyed form.field. */
export function mapSupportFieldErrors(answer: unknown, form: SupportFormName): FieldErrors {
  const fields: readonly string[] = supportFormFields[form];
  const result: FieldErrors = {};
  // An alias that points at a field of another form names nothing here.
  for (const [field, message] of Object.entries(mapFieldErrors(answer, fields, supportFieldAliases))) {
    if (fields.includes(field)) result[fieldKey(form, field)] = message;
  }
  return result;
}

function collect(form: SupportFormName, checks: Record<string, string>): FieldErrors {
  const errors: FieldErrors = {};
  for (const [field, message] of Object.entries(checks)) if (message) errors[fieldKey(form, field)] = message;
  return errors;
}

export function validateContactForm(form: ContactForm): FieldErrors {
  return collect("contact", {
    name: requireText(form.name, "姓名"),
    email: validateEmail(form.email),
    text: requireText(form.text, "问题描述"),
    number: requireText(form.number, "验证码"),
  });
}

export function validateReviewForm(form: ReviewForm): FieldErrors {
  return collect("review", {
    name: requireText(form.name, "姓名"),
    email: validateEmail(form.email),
    text: requireText(form.text, "评价内容"),
    number: requireText(form.number, "验证码"),
  });
}

export function validateReserveForm(form: ReserveForm): FieldErrors {
  return collect("reserve", {
    id: requireText(form.id, "方向/储备 ID"),
    email: validateEmail(form.email, "联系邮箱"),
    number: requireText(form.number, "验证码"),
  });
}

export function validatePayoutForm(form: PayoutForm): FieldErrors {
  return collect("payout", {
    currency_id: requireText(form.currency_id, "提现支付系统"),
    account: requireText(form.account, "提现账号"),
  });
}

/** The contact form filled from an order: id and e-mail when given, a text when none was typed. */
export function contactFromOrder(form: ContactForm, exchangeId: string, email: string): ContactForm {
  const id = exchangeId.trim();
  const mail = email.trim();
  return {
    ...form,
    exchange_id: id || form.exchange_id,
    email: mail || form.email,
    text: form.text !== "" ? form.text : id ? `请协助查看订单 ${id} 的当前状态。` : "请协助查看我的订单状态。",
  };
}

/** What the reserve request needs of an exchange direction. */
export interface ReserveDirection {
  id: string;
  reserve: string;
  /** The reserve with its unit as the exchange screen shows it, when it knows a newer figure. */
  reserveText?: string;
  give: { code: string; label: string };
  get: { code: string; label: string };
}

export function reserveFromDirection(
  form: ReserveForm,
  direction: ReserveDirection,
  amount: string,
  orderValues: Record<string, unknown>,
): ReserveForm {
  const candidate = [orderValues.cf6, orderValues.email].find((value) => typeof value === "string");
  const email = typeof candidate === "string" ? candidate.trim() : "";
  return { ...form, id: direction.id, sum: amount, email: form.email === "" ? email : form.email };
}

export function reserveNoticeText(direction: ReserveDirection): string {
  return `已带入 ${direction.give.code} → ${direction.get.code} 的预约信息。`;
}
