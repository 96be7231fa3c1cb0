import { createHmac } from "node:crypto";
import { type Direction, getAsset, giveAsset } from "./catalog";

// The order form of each direction: which inputs it has, where they sit, and how create_bid
// checks them. The exchange page renders these specs and create_bid validates against them, so
// the two never drift apart.

type FieldKind = "text" | "email" | "select" | "textarea" | "checkbox" | "radio";
/** give: payment column; get: recipient column; pers: contact block; check: option boxes. */
type FieldPlace = "give" | "get" | "pers" | "check";
/** How the page ties the label to the input: label[for], a label div in the line, or a wrapping label. */
type LabelStyle = "for" | "class" | "wrap";

export interface FieldSpec {
  name: string;
  label: string;
  kind: FieldKind;
  place: FieldPlace;
  required?: boolean;
  help?: string;
  placeholder?: string;
  options?: Array<[value: string, label: string]>;
  labelStyle?: LabelStyle;
  /** Returns an error message for a present, non-empty value. */
  check?: (value: string) => string | null;
}

const base58 = "1-9A-HJ-NP-Za-km-z";
const addressRules: Record<string, RegExp> = {
  TRC20: new RegExp(`^T[${base58}]{33}$`),
  ERC20: /^0x[0-9a-fA-F]{40}$/,
  BEP20: /^0x[0-9a-fA-F]{40}$/,
  TRX: new RegExp(`^T[${base58}]{33}$`),
  ETH: /^0x[0-9a-fA-F]{40}$/,
  BNB: /^0x[0-9a-fA-F]{40}$/,
  BTC: new RegExp(`^(?:bc1[02-9ac-hj-np-z]{25,60}|[13][${base58}]{25,34})$`),
  LTC: new RegExp(`^(?:ltc1[02-9ac-hj-np-z]{25,60}|[LM3][${base58}]{26,33})$`),
  XRP: new RegExp(`^r[${base58}]{24,34}$`),
  DOGE: new RegExp(`^D[${base58}]{25,34}$`),
};

const emailRule = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;
const cnPhoneRule = /^1[3-9]\d{9}$/;

export const checkEmail = (v: string) => (emailRule.test(v.trim()) ? null : "Invalid e-mail address");
const checkAlipayAccount = (v: string) =>
  cnPhoneRule.test(v.replace(/[\s-]/g, "")) || emailRule.test(v.trim()) ? null : "请输入 11 位手机号或邮箱形式的账号。";
const checkVoletAccount = (v: string) =>
  /^[UE]\d{12}$/i.test(v.replace(/\s+/g, "")) || emailRule.test(v.trim()) ? null : "Volet 账户应为 U 开头的 12 位账号或注册邮箱。";
const checkPhone = (v: string) => (/^\+?[\d\s-]{6,20}$/.test(v.trim()) ? null : "电话号码格式不正确。");
const checkName = (v: string) => (v.trim().length >= 2 ? null : "请填写完整的真实姓名。");

function walletCheck(direction: Direction): (v: string) => string | null {
  const get = getAsset(direction);
  const rule = addressRules[get.network ?? ""] ?? addressRules[get.code];
  return (v) => (!rule || rule.test(v.trim()) ? null : `${get.code}${get.network ? ` ${get.network}` : ""} 地址格式不正确。`);
}

function recipientFields(direction: Direction): FieldSpec[] {
  const get = getAsset(direction);
  if (get.id === "10") {
    return [
      {
        name: "account2",
        label: "Volet 收款账户",
        kind: "text",
        place: "get",
        required: true,
        placeholder: "U 0000 0000 0000",
        help: "填写以 U 开头的 Volet 账号或注册邮箱。",
        labelStyle: "for",
        check: checkVoletAccount,
      },
    ];
  }
  if (get.id === "55") {
    return [
      {
        name: "account2",
        label: "Alipay 收款账号",
        kind: "text",
        place: "get",
        required: true,
        placeholder: "手机号或邮箱",
        labelStyle: "for",
        check: checkAlipayAccount,
      },
      {
        name: "cfgive1",
        label: "收款人实名",
        kind: "text",
        place: "get",
        required: true,
        help: "须与支付宝实名认证一致，否则无法到账。",
        check: checkName,
      },
    ];
  }
  if (get.id === "60") {
    return [
      {
        name: "account2",
        label: "ZENCOIN 账户 ID",
        kind: "text",
        place: "get",
        required: true,
        placeholder: "ZEN000000",
        check: (v) => (/^ZEN\d{6,}$/i.test(v.trim()) ? null : "ZENCOIN 账户 ID 以 ZEN 开头，后接至少 6 位数字。"),
      },
    ];
  }
  const fields: FieldSpec[] = [
    {
      name: "account2",
      label: `${get.code}${get.network ? ` ${get.network}` : ""} 收款地址`,
      kind: "text",
      place: "get",
      required: true,
      placeholder: get.network ? `${get.network} 网络地址` : `${get.code} 地址`,
      help: "请仔细核对地址，转错网络的资产无法找回。",
      labelStyle: "for",
      check: walletCheck(direction),
    },
  ];
  if (get.code === "XRP") {
    fields.push({
      name: "cfget1",
      label: "Destination Tag",
      kind: "text",
      place: "get",
      help: "交易所地址必须填写，个人钱包可留空。",
      check: (v) => (/^\d{1,10}$/.test(v.trim()) ? null : "Destination Tag 只能是数字。"),
    });
  }
  return fields;
}

function paymentFields(direction: Direction): FieldSpec[] {
  const give = giveAsset(direction);
  if (give.id === "55" || give.id === "38") {
    const wallet = give.id === "55" ? "Alipay" : "微信";
    const fields: FieldSpec[] = [
      {
        name: "account1",
        label: `${wallet} 付款账号`,
        kind: "text",
        place: "give",
        required: true,
        placeholder: "手机号或邮箱",
        help: `填写您付款使用的${wallet}登录账号。`,
        check: checkAlipayAccount,
      },
      {
        name: "cf1",
        label: "付款人实名",
        kind: "text",
        place: "give",
        required: true,
        labelStyle: "for",
        help: "订单仅接受本人实名账户付款。",
        check: checkName,
      },
    ];
    if (give.id === "55") {
      fields.push({
        name: "pay_method",
        label: "付款方式",
        kind: "select",
        place: "give",
        options: [
          ["balance", "账户余额"],
          ["yuebao", "余额宝"],
          ["card", "储蓄卡"],
        ],
      });
    }
    return fields;
  }
  if (give.id === "10") {
    return [
      {
        name: "account1",
        label: "Volet 付款账户",
        kind: "text",
        place: "give",
        required: true,
        placeholder: "U 0000 0000 0000",
        check: checkVoletAccount,
      },
    ];
  }
  return [{ name: "account1", label: `您的 ${give.code} 发送地址`, kind: "text", place: "give", help: "选填，便于客服核对到账。" }];
}

/** The visible inputs of a direction's order form, in page order. */
export function orderFields(direction: Direction): FieldSpec[] {
  const fields = [...paymentFields(direction), ...recipientFields(direction)];
  fields.push(
    {
      name: "cf6",
      label: "邮箱",
      kind: "email",
      place: "pers",
      required: true,
      placeholder: "name@example.com",
      help: "订单状态和付款信息会发送到此邮箱。",
      labelStyle: "for",
      check: checkEmail,
    },
    { name: "cf4", label: "手机号", kind: "text", place: "pers", placeholder: "+86", check: checkPhone },
  );
  if (direction.shape === "alipay-zencoin" || direction.shape === "volet") {
    fields.push({ name: "comment", label: "备注", kind: "textarea", place: "pers", placeholder: "给客服的补充说明（选填）" });
  }
  if (direction.shape === "crypto-fiat" || direction.shape === "alipay-volet") {
    fields.push({
      name: "pay_speed",
      label: "到账速度",
      kind: "select",
      place: "get",
      required: true,
      options: [
        ["", "请选择"],
        ["normal", "普通（2 小时内）"],
        ["fast", "加急（30 分钟内，手续费 +1%）"],
      ],
      check: (v) => (v === "normal" || v === "fast" ? null : "请选择到账速度。"),
    });
  }
  fields.push({
    name: "check_rule",
    label: "我已阅读并同意兑换规则和 AML/KYC 政策",
    kind: "checkbox",
    place: "check",
    required: true,
    labelStyle: "wrap",
  });
  if (direction.shape === "alipay-zencoin") {
    fields.push({
      name: "notify_by",
      label: "邮件通知",
      kind: "radio",
      place: "check",
      options: [
        ["email", "邮件通知"],
        ["sms", "短信通知"],
      ],
      check: (v) => (v === "email" || v === "sms" ? null : "通知方式只能是 email 或 sms。"),
    });
  }
  fields.push({ name: "check_data", label: "记住我的资料，下次自动填写", kind: "checkbox", place: "check", labelStyle: "wrap" });
  return fields;
}

/** A token the form carries in a hidden input; create_bid refuses a post without the right one. */
export function formToken(secret: string, direction: Direction): string {
  return createHmac("sha256", secret).update(`bid:${direction.id}`).digest("hex").slice(0, 16);
}
