// The order form of a direction's exchange page: the scrape into fields, hidden values,
// notices and captcha; the client-side checks; and the create_bid body.
import type { FormRecord } from "../core/actionClient";
import { parseHtml, queryAll, queryFirst, queryText, rawAttr, textOf } from "../core/htmlScraper";
import { tryNormalizeSiteUrl } from "../core/siteUrl";
import type { ExchangeDirection } from "./catalog";

type OrderFieldType = "text" | "email" | "select" | "checkbox" | "textarea";
export type OrderFieldGroup = "payment" | "recipient" | "contact" | "options";

export interface OrderField {
  name: string;
  label: string;
  type: OrderFieldType;
  required: boolean;
  help?: string;
  placeholder?: string;
  group: OrderFieldGroup;
  options?: { value: string; label: string }[];
}

interface OrderCaptcha {
  left?: string;
  right?: string;
  symbol?: string;
}

export interface DynamicOrderForm {
  directionId: string;
  fields: OrderField[];
  hidden: Record<string, string>;
  notices: string[];
  kycBlocked: boolean;
  captcha?: OrderCaptcha;
}

export type OrderValues = Record<string, string | boolean>;

const ignoredOrderFieldNames: ReadonlySet<string> = new Set(["", "direction_id", "sum1", "sum2", "sum1c", "sum2c", "number", "submit"]);

export const orderGroups: readonly { group: OrderFieldGroup; title: string }[] = [
  { group: "payment", title: "付款信息" },
  { group: "recipient", title: "收款信息" },
  { group: "contact", title: "联系信息" },
  { group: "options", title: "选项" },
];

export function emptyOrderForm(direction: Pick<ExchangeDirection, "id">): DynamicOrderForm {
  return { directionId: direction.id, fields: [], hidden: { direction_id: direction.id }, notices: [], kycBlocked: false };
}

export function cleanLabel(text: string): string {
  return text.replace(/\*/g, "").replace(/\s+/g, " ").replace(/\s+:/g, ":").replace(/:$/, "").trim();
}

const lineWrapper = ".js_line_wrapper, .checkbox, .xchange_curs_line, .xchange_pers_line";
const helpWrapper = ".js_line_wrapper, .xchange_curs_line, .xchange_pers_line";
const kycPhrases = ["identity verification", "go to verification", "complete the identity"];

function fieldType(element: Element, inputType: string): OrderFieldType {
  const tag = element.tagName.toLowerCase();
  if (tag === "textarea") return "textarea";
  if (tag === "select") return "select";
  if (inputType === "checkbox" || inputType === "email") return inputType;
  return "text";
}

function fieldLabel(root: ParentNode, element: Element, wrapper: Element | null, name: string): string {
  const id = element.getAttribute("id");
  const candidate =
    (id ? queryAll(root, "label").find((label) => label.getAttribute("for") === id) : undefined) ??
    queryFirst(wrapper, ".xchange_label, .xchange_curs_label, .xchange_pers_label") ??
    element.closest("label");
  const text = candidate ? cleanLabel(candidate.textContent ?? "") : "";
  return text || name;
}

function fieldGroup(element: Element): OrderFieldGroup {
  if (element.closest(".xchange_pers_line")) return "contact";
  if (element.closest(".xchange_div_col_get")) return "recipient";
  if (element.closest(".checkbox")) return "options";
  return "payment";
}

function toField(root: ParentNode, element: Element, name: string, inputType: string): OrderField {
  const wrapper = element.closest(lineWrapper);
  const type = fieldType(element, inputType);
  const help = queryText(element.closest(helpWrapper), ".info_window");
  const placeholder = rawAttr(element, "placeholder");
  const field: OrderField = {
    name,
    label: fieldLabel(root, element, wrapper, name),
    type,
    required: queryFirst(wrapper, ".req") !== null,
    group: fieldGroup(element),
  };
  if (help) field.help = help;
  if (placeholder) field.placeholder = placeholder;
  if (type === "select") {
    field.options = [...(element as HTMLSelectElement).options]
      .map((option) => ({ value: option.value, label: textOf(option) }))
      .filter((option) => option.value !== "" || option.label !== "");
  }
  return field;
}

export function parseOrderForm(page: string, direction: Pick<ExchangeDirection, "id">): DynamicOrderForm {
  if (page.trim() === "") return emptyOrderForm(direction);
  const doc = parseHtml(page);
  const root: ParentNode = doc.querySelector("form.ajax_post_bids") ?? doc.getElementById("exch_html") ?? doc.body;

  const ownId = (queryFirst(root, 'input[name="direction_id"], .js_direction_id') as HTMLInputElement | null)?.value ?? "";
  const hidden: Record<string, string> = { direction_id: ownId !== "" ? ownId : direction.id };
  const fields: OrderField[] = [];
  for (const element of queryAll(root, "input, textarea, select")) {
    const name = element.getAttribute("name") ?? "";
    const inputType = element.tagName.toLowerCase() === "input" ? (element.getAttribute("type") ?? "text").toLowerCase() : "";
    if (ignoredOrderFieldNames.has(name) || ["submit", "button", "search"].includes(inputType)) continue;
    if (inputType === "hidden") {
      hidden[name] = (element as HTMLInputElement).value;
      continue;
    }
    if (fields.some((field) => field.name === name)) continue;
    fields.push(toField(root, element, name, inputType));
  }

  const left = tryNormalizeSiteUrl(rawAttr(queryFirst(root, ".captcha1"), "src"));
  const right = tryNormalizeSiteUrl(rawAttr(queryFirst(root, ".captcha2"), "src"));
  const symbol = queryText(root, ".captcha_sym") || undefined;
  const notices = queryAll(root, ".notice_message_text .text, .notice_message .text")
    .map(textOf)
    .filter((text) => text !== "");

  const form: DynamicOrderForm = {
    directionId: hidden.direction_id,
    fields,
    hidden,
    notices,
    kycBlocked: notices.some((text) => kycPhrases.some((phrase) => text.toLowerCase().includes(phrase))),
  };
  if (left || right || symbol) {
    form.captcha = {
      ...(left ? { left } : {}),
      ...(right ? { right } : {}),
      ...(symbol ? { symbol } : {}),
    };
  }
  return form;
}

/** Values for a newly loaded form: held values of its fields are kept, everything else dropped. */
export function valuesForForm(form: DynamicOrderForm, held: OrderValues): OrderValues {
  const values: OrderValues = {};
  for (const field of form.fields) {
    values[field.name] = Object.hasOwn(held, field.name) ? held[field.name] : field.type === "checkbox" ? false : "";
  }
  return values;
}

function valueText(value: string | boolean | undefined): string {
  return value === undefined ? "" : String(value);
}

export function validateOrderValues(form: DynamicOrderForm, values: OrderValues): Record<string, string> {
  const errors: Record<string, string> = {};
  for (const field of form.fields) {
    if (field.required && field.type !== "checkbox" && valueText(values[field.name]).trim() === "") {
      errors[field.name] = "请填写此项";
    }
  }
  if (valueText(values.number).trim() === "") errors.number = "请输入验证码结果";
  return errors;
}

export function buildBidBody(form: DynamicOrderForm, amount: string, values: OrderValues): FormRecord {
  const body: FormRecord = { ...form.hidden };
  body.direction_id = form.directionId;
  body.sum1 = amount;
  for (const field of form.fields) {
    const value = values[field.name];
    body[field.name] = field.type === "checkbox" ? value === true : valueText(value);
  }
  body.number = valueText(values.number);
  return body;
}

/** The e-mail typed into the order form (the field named cf6 or email, else the first e-mail field). */
export function orderFormEmail(form: DynamicOrderForm, values: OrderValues): string {
  const named = ["cf6", "email"].map((name) => values[name]).find((value) => typeof value === "string" && value.trim() !== "");
  if (typeof named === "string") return named.trim();
  const field = form.fields.find((item) => item.type === "email");
  return field ? valueText(values[field.name]).trim() : "";
}
