import { type Direction, formatAmount, getAsset, giveAsset, limitTexts, parseAmount, receiveFor } from "./catalog";
import { checkEmail, orderFields } from "./form";

// create_bid's field checks. Errors come back in the several shapes the exchanger mixes:
// an object of field → message (error_fields), a list of records (errors) for the amount and
// the captcha, and a bare top-level field for a malformed e-mail.

export interface BidCheck {
  /** error_fields: field name → message. */
  fieldErrors: Record<string, string>;
  /** errors: records naming the amount or the captcha. */
  records: Array<{ id?: string; name?: string; error?: string; text?: string }>;
  /** Extra answer fields named after a form field, holding an English error text. */
  topLevel: Record<string, string>;
  /** The order's values when every check passed. */
  order?: { giveAmount: string; getAmount: string; values: Record<string, string>; email: string };
}

const requiredText = "此项为必填项。";

function amountCheck(direction: Direction, text: string, discountPercent: number): { error: string } | { give: number; get: number } {
  const give = parseAmount(text);
  if (give === null || give <= 0) return { error: "请输入正确的发送金额。" };
  const limits = limitTexts(direction);
  if (direction.minGive !== undefined && give < direction.minGive) return { error: `最低发送金额为 ${limits.minGive}。` };
  if (direction.maxGive !== undefined && give > direction.maxGive) return { error: `最高发送金额为 ${limits.maxGive}。` };
  const get = receiveFor(direction, give) * (1 + discountPercent / 100);
  if (get > Number(direction.reserve)) return { error: `储备不足：当前最多可兑换 ${direction.reserve} ${getAsset(direction).code}。` };
  return { give, get };
}

/**
 * Checks a posted order form; `captchaOk` is the outcome of the visit's captcha check and
 * `discountPercent` the customer's discount on the received amount.
 */
export function checkBid(direction: Direction, form: URLSearchParams, captchaOk: boolean, discountPercent = 0): BidCheck {
  const result: BidCheck = { fieldErrors: {}, records: [], topLevel: {} };
  const values: Record<string, string> = {};
  const amount = amountCheck(direction, form.get("sum1") ?? "", discountPercent);
  if ("error" in amount) result.records.push({ id: "sum1", error: amount.error });
  for (const field of orderFields(direction)) {
    const raw = (form.get(field.name) ?? "").trim();
    if (field.kind === "checkbox") {
      const ticked = raw === "1" || raw.toLowerCase() === "on" || raw.toLowerCase() === "true";
      if (field.required && !ticked) result.fieldErrors[field.name] = "请阅读并同意兑换规则。";
      values[field.name] = ticked ? "1" : "0";
      continue;
    }
    if (!raw) {
      if (field.required) result.fieldErrors[field.name] = requiredText;
      else if (field.options && field.options.length > 0) values[field.name] = field.options[0]![0];
      continue;
    }
    if (field.kind === "select" && field.options && !field.options.some(([v]) => v === raw)) {
      result.fieldErrors[field.name] = "请选择列表中的选项。";
      continue;
    }
    const problem = field.check?.(raw) ?? null;
    if (problem && field.check === checkEmail) result.topLevel[field.name] = problem;
    else if (problem) result.fieldErrors[field.name] = problem;
    values[field.name] = raw;
  }
  if (!captchaOk) result.records.push({ name: "captcha", text: "验证码错误，请重新计算。" });
  const failed = result.records.length > 0 || Object.keys(result.fieldErrors).length > 0 || Object.keys(result.topLevel).length > 0;
  if (!failed && !("error" in amount)) {
    result.order = {
      giveAmount: formatAmount(amount.give, giveAsset(direction).decimals),
      getAmount: formatAmount(amount.get, getAsset(direction).decimals),
      values,
      email: values.cf6 ?? "",
    };
  }
  return result;
}
