import { type Direction, formatAmount, getAsset, giveAsset, giveFor, limitTexts, parseAmount, receiveFor } from "./catalog";
import { esc } from "../html";

/** Discount on the received amount: signed-in customers get a little, verified ones more. */
export function discountPercent(signedIn: boolean, verified: boolean): number {
  return verified ? 1 : signedIn ? 0.5 : 0;
}

/**
 * exchange_calculator: `sum` is the amount sent when `dej` is "1" (and for any other value but
 * "2"), the amount received when it is "2".
 */
export function calculate(direction: Direction, sum: string, dej: string, discount: number): Record<string, unknown> {
  const give = giveAsset(direction);
  const get = getAsset(direction);
  const factor = 1 + discount / 100;
  const texts = {
    course_html: `<span class="course_give">${direction.rate.give} ${esc(give.code)}</span> = <span class="course_get">${direction.rate.get} ${esc(get.code)}</span>`,
    reserve_html: `<span class="js_reserve">${esc(direction.reserve)} ${esc(get.code)}</span>`,
    comis_text1: give.code === "CNY" || give.code === "USD" ? `付款手续费：0 ${give.code}` : "",
    comis_text2: give.code === "CNY" || give.code === "USD" ? "" : `网络手续费由付款方承担（${give.code}）`,
    user_discount: `${discount}%`,
  };
  const amount = parseAmount(sum);
  if (amount === null || amount <= 0) {
    return { status: "error", status_text: "请输入正确的金额。", sum1: "", sum2: "0", ...texts };
  }
  const giveAmount = dej === "2" ? giveFor(direction, amount / factor) : amount;
  const getAmount = dej === "2" ? amount : receiveFor(direction, amount) * factor;
  const limits = limitTexts(direction);
  let warning = "";
  if (direction.minGive !== undefined && giveAmount < direction.minGive) warning = `最低发送金额为 ${limits.minGive}。`;
  else if (direction.maxGive !== undefined && giveAmount > direction.maxGive) warning = `最高发送金额为 ${limits.maxGive}。`;
  else if (getAmount > Number(direction.reserve)) warning = `储备不足：当前最多可兑换 ${direction.reserve} ${get.code}。`;
  const sum1 = formatAmount(giveAmount, give.decimals);
  const sum2 = formatAmount(getAmount, get.decimals);
  return {
    status: warning ? "error" : "success",
    status_text: warning,
    sum1,
    sum2,
    sum1c: sum1,
    sum2c: sum2,
    ...texts,
  };
}
