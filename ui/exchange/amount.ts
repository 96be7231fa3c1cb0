// The send amount: what typing may leave in the field, its checks, and the local estimate.
import { commaNotDecimalText, numberText, readDecimal } from "../core/typedNumber";
import type { ExchangeDirection } from "./catalog";

/**
 * The field keeps what was typed, read by the number rule; the check reports what is wrong.
 * Not even spaces go: "200 5" must not become 2005 while the user types.
 */
export function sanitizeAmountInput(text: string): string {
  return numberText(text);
}

/** The amount as a number, or null when the text is not plain decimal digits. */
function readAmount(text: string): number | null {
  const reading = readDecimal(text);
  return reading.kind === "number" ? reading.value : null;
}

export function parseLimitAmount(limit: string): number | null {
  const match = /^\d+(?:[.,]\d+)?/.exec(limit.replace(/\s+/g, ""));
  return match ? Number(match[0].replace(",", ".")) : null;
}

export function validateAmount(direction: ExchangeDirection, text: string): string {
  const reading = readDecimal(text);
  if (reading.kind === "empty") return "请输入发送金额。";
  if (reading.kind === "comma") return commaNotDecimalText;
  const amount = reading.kind === "number" ? reading.value : null;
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

/** Said when the estimate is more than the service holds of the receive asset; empty otherwise. */
export function reserveWarning(receiveAmount: string, reserveText: string): string {
  const receive = readAmount(receiveAmount);
  const reserve = parseLimitAmount(reserveText);
  if (receive === null || reserve === null || receive <= reserve) return "";
  return `预计到账超过当前储备 ${reserveText}，服务可能无法全额兑付：请减少金额或先预约。`;
}

/** The amount was typed for another send currency: said until the user types it again. */
export function carriedAmountText(amount: string, fromCode: string, toCode: string): string {
  return `发送资产已从 ${fromCode} 换成 ${toCode}：金额 ${amount} 是按 ${fromCode} 填写的，请确认或重新输入。`;
}
