// The send amount: what typing may leave in the field, its checks, and the local estimate.
import { halfWidth } from "../core/typedNumber";
import type { ExchangeDirection } from "./catalog";

export function sanitizeAmountInput(text: string): string {
  let result = "";
  let hasPoint = false;
  for (const char of halfWidth(text).replace(/\s+/g, "")) {
    if (char >= "0" && char <= "9") result += char;
    else if ((char === "." || char === ",") && !hasPoint) {
      result += ".";
      hasPoint = true;
    }
  }
  return result;
}

const decimalPattern = /^\d+(\.\d+)?$/;

/** The amount as a number, or null when the text is not plain decimal digits. */
function readAmount(text: string): number | null {
  const value = text.replace(",", ".").trim();
  return decimalPattern.test(value) ? Number(value) : null;
}

export function parseLimitAmount(limit: string): number | null {
  const match = /^\d+(?:[.,]\d+)?/.exec(limit.replace(/\s+/g, ""));
  return match ? Number(match[0].replace(",", ".")) : null;
}

export function validateAmount(direction: ExchangeDirection, text: string): string {
  if (text.trim() === "") return "请输入发送金额。";
  const amount = readAmount(text);
  if (amount === null || !(amount > 0)) return "金额格式不正确，请输入大于 0 的数字。";
  const min = parseLimitAmount(direction.minGive);
  if (min !== null && amount < min) return `该方向最低发送 ${direction.minGive}。`;
  const max = parseLimitAmount(direction.maxGive);
  if (max !== null && amount > max) return `该方向最高发送 ${direction.maxGive}。`;
  return "";
}

export function estimateReceiveAmount(direction: ExchangeDirection, text: string): string {
  const amount = readAmount(text);
  if (amount === null || !Number.isFinite(amount) || amount <= 0) return "0";
  return ((amount * direction.rate.get) / direction.rate.give).toFixed(direction.get.decimals);
}
