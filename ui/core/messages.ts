// Shared helpers that turn action answers and caught failures into Chinese user texts,
// and the common input checks.
import { HttpStatusError } from "./actionClient";
import { BackendUnavailableError, HostCommandError } from "./bridge";
import type { Notice } from "./notice";

export type FieldErrors = Record<string, string>;

export interface ActionAnswer {
  status?: unknown;
  status_text?: unknown;
  error_fields?: unknown;
  errors?: unknown;
  ncapt1?: unknown;
  ncapt2?: unknown;
  nsymb?: unknown;
  [field: string]: unknown;
}

export type SyncState = "idle" | "loading" | "loaded" | "error";

export type StatusTone = "danger" | "success" | "neutral";

const checkThisField = "请检查此项";

export function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

export function collapseSpaces(text: string | null | undefined): string {
  return (text ?? "").replace(/\s+/g, " ").trim();
}

// Service texts are markup: shown as the plain text a reader sees, entities decoded.
export function htmlToText(value: unknown): string {
  if (typeof value !== "string") return "";
  return plainTextFromHtml(value);
}

function firstDefined(record: Record<string, unknown>, keys: readonly string[]): unknown {
  for (const key of keys) {
    if (record[key] !== undefined && record[key] !== null) return record[key];
  }
  return undefined;
}

const messageKeys = ["text", "message", "error", "value"] as const;

export function messageFromValue(value: unknown): string {
  if (typeof value === "string") return htmlToText(value) || checkThisField;
  if (typeof value === "number" || typeof value === "boolean") return String(value);
  if (Array.isArray(value)) {
    if (value.length === 0) return checkThisField;
    return value.map(messageFromValue).join("，");
  }
  if (isRecord(value)) return messageFromValue(firstDefined(value, messageKeys));
  return checkThisField;
}

export interface ErrorEntry {
  name: string;
  value: unknown;
}

// The service reports field errors under error_fields and errors, as a map or as a list of
// names or records; later entries win over earlier ones for the same field.
export function readErrorSources(answer: unknown): ErrorEntry[] {
  if (!isRecord(answer)) return [];
  const entries: ErrorEntry[] = [];
  const push = (name: unknown, value: unknown) => {
    if (typeof name === "string" && name !== "") entries.push({ name, value });
  };
  for (const source of [answer.error_fields, answer.errors]) {
    if (Array.isArray(source)) {
      for (const item of source) {
        if (typeof item === "string") push(item, checkThisField);
        else if (isRecord(item)) {
          push(firstDefined(item, ["name", "field", "id"]), firstDefined(item, messageKeys));
        }
      }
    } else if (isRecord(source)) {
      for (const [name, value] of Object.entries(source)) push(name, value);
    }
  }
  return entries;
}

/** The service's other names for a wallet's currency and account in its field errors. */
export const walletFieldAliases = {
  currency: "currency_id",
  wallet_currency: "currency_id",
  payment_system: "currency_id",
  paysystem: "currency_id",
  purse: "account",
  wallet: "account",
  wallet_account: "account",
  requisites: "account",
  address: "account",
} as const;

export function mapFieldErrors(answer: unknown, allowed: readonly string[], aliases: Record<string, string> = {}): FieldErrors {
  const result: FieldErrors = {};
  for (const { name, value } of readErrorSources(answer)) {
    const key = name.trim().toLowerCase();
    const target = Object.hasOwn(aliases, key) ? aliases[key] : allowed.includes(key) ? key : undefined;
    if (target !== undefined) result[target] = messageFromValue(value);
  }
  return result;
}

const orderAliases: Record<string, string> = {
  captcha: "number",
  user_pin: "number",
  sum: "sum1",
  amount: "sum1",
};
const orderErrorWords = /error|invalid|required|wrong|empty|incorrect/i;

export function mapOrderFieldErrors(answer: unknown, form: { fields: readonly { name: string }[] }): FieldErrors {
  const allowed = ["number", ...form.fields.map((field) => field.name)];
  const result: FieldErrors = {};
  for (const { name, value } of readErrorSources(answer)) {
    const target = Object.hasOwn(orderAliases, name) ? orderAliases[name] : name;
    if (allowed.includes(target) || target === "sum1") result[target] = messageFromValue(value);
  }
  if (isRecord(answer)) {
    for (const name of allowed) {
      const text = answer[name];
      if (typeof text === "string" && orderErrorWords.test(text)) {
        result[name] = messageFromValue(text);
      }
    }
  }
  return result;
}

export function requireText(value: string, label: string): string {
  return /\S/.test(value) ? "" : `请填写${label}。`;
}

export function validateEmail(value: string, label = "邮箱"): string {
  const text = value.trim();
  if (text === "") return `请填写${label}。`;
  if (!/^[^\s@]+@[^\s@]+\.[^\s@]+$/.test(text)) return `请输入有效的${label}。`;
  return "";
}

export function validateIpList(value: string): string {
  const text = value.trim();
  if (text === "") return "";
  // The same check and words as the service's own refusal: four groups of 0 to 255.
  const bad = text
    .split(/[\s,;]+/)
    .filter((piece) => piece !== "")
    .find((piece) => !/^\d{1,3}(\.\d{1,3}){3}$/.test(piece) || piece.split(".").some((group) => Number(group) > 255));
  return bad === undefined ? "" : `IP 地址格式不正确：${bad}`;
}

// The host's texts are English and technical; a user reads one short Chinese line instead.
// "… failed for <url>: <reason>" means no answer came back at all.
const hostFailureMessages: [RegExp, string | ((match: RegExpExecArray) => string)][] = [
  [/^(Backend request|Backend upload|Asset request) failed for /, "网络连接失败，请检查网络后重试。"],
  [/^Failed to read (backend|upload|asset) response/, "服务返回的数据不完整，请稍后重试。"],
  [/redirect/i, "服务跳转异常，请稍后重试。"],
  [/^Upload file exceeds (\d+) MB$/, (match) => `文件超过 ${match[1]} MB 上限，请重新选择。`],
  [/^Upload file /, "所选文件无法上传，请重新选择。"],
];

export function errorMessage(error: unknown): string {
  if (error instanceof BackendUnavailableError) return "当前环境暂不能发送真实请求，请在客户端中操作。";
  if (error instanceof HostCommandError) {
    for (const [pattern, message] of hostFailureMessages) {
      const match = pattern.exec(error.message);
      if (match) return typeof message === "string" ? message : message(match);
    }
    return "客户端请求失败，请稍后重试。";
  }
  if (error instanceof Error) return error.message;
  return "操作失败，请稍后重试。";
}

/** The technical text behind a failure's message, when there is one beyond it. */
export function errorDetail(error: unknown): string | undefined {
  return error instanceof HostCommandError ? error.message : undefined;
}

/** The notice of a thrown failure; its technical text also goes to the console's error stream. */
export function failureNotice(error: unknown): Notice {
  const detail = errorDetail(error);
  if (detail !== undefined) console.error(`Korvel: ${detail}`);
  const notice: Notice = { tone: "info", text: errorMessage(error), lasting: true };
  return detail === undefined ? notice : { ...notice, detail };
}

/**
 * Whether a failure means the service could not be reached: no answer came back (refused,
 * dropped, timed out, cut short), or a gateway answered for it with a server error.
 */
export function isServiceUnreachable(error: unknown): boolean {
  if (error instanceof HttpStatusError) return error.status >= 500;
  return error instanceof HostCommandError && /^(Backend request failed for |Failed to read backend response)/.test(error.message);
}

const namedEntities: Record<string, string> = { amp: "&", lt: "<", gt: ">", quot: '"', apos: "'", nbsp: " " };

/** Markup as the plain text a reader sees: tags dropped, entities decoded, spaces collapsed. */
export function plainTextFromHtml(html: string): string {
  const text = html.replace(/<[^>]*>/g, " ").replace(/&(#x[0-9a-f]+|#\d+|[a-z]+);/gi, (entity, name: string) => {
    if (name[0] === "#") {
      const code = name[1] === "x" || name[1] === "X" ? parseInt(name.slice(2), 16) : parseInt(name.slice(1), 10);
      return code > 0 && code <= 0x10ffff ? String.fromCodePoint(code) : entity;
    }
    return namedEntities[name.toLowerCase()] ?? entity;
  });
  return collapseSpaces(text);
}

// The service's status_text may hold markup; it is shown as its plain text, never as markup.
export function statusTextOr(answer: unknown, fallback: string): string {
  if (!isRecord(answer)) return fallback;
  const text = answer.status_text;
  // Only a text or a number is a status line; an object (even one with its own "toString") is not.
  if (typeof text !== "string" && typeof text !== "number") return fallback;
  return plainTextFromHtml(String(text)) || fallback;
}

export function fieldKey(form: string, field: string): string {
  return `${form}.${field}`;
}

const dangerPattern =
  /reject|decline|fail|cancel|error|denied|refused|not\s+(approved|verified|passed|accepted)|unverified|驳回|拒绝|失败|未通过|取消/i;
const successPattern = /approved|verified|success|complete|completed|accepted|\bpass\b|\bpassed\b|通过|成功|完成|已认证|已验证/i;

export function statusTone(text: string): StatusTone {
  const value = text.trim();
  if (dangerPattern.test(value)) return "danger";
  if (successPattern.test(value)) return "success";
  return "neutral";
}
