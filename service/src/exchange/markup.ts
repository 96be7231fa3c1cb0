import { type Direction, findAsset, formatAmount, getAsset, giveAsset, limitTexts, rateText } from "./catalog";
import { type FieldSpec, orderFields } from "./form";
import { iconUrl } from "./icons";
import { esc as escapeHtml } from "../html";

/** The direction rows of one give asset, as the exchanger's table swaps them in. */
export function directionTableFragment(origin: string, directions: readonly Direction[]): string {
  const rows = directions.map((direction) => {
    const get = getAsset(direction);
    return `<a href="/${escapeHtml(direction.url)}" class="js_item js_item_right" id="js_right_${direction.id}" data-direction-id="${direction.id}" data-id="${get.id}">
  <div class="xtt_one_line_left">
    <div class="xtt_change_ico currency_logo" style="background: url(${escapeHtml(iconUrl(origin, get.icon))}) no-repeat center center; background-size: contain;"></div>
    <div class="xtt_one_line_name">${escapeHtml(get.name)}</div>
  </div>
  <div class="xtt_one_line_curs"><span class="xtt_one_line_curs_give">${direction.rate.give}</span> <span class="xtt_one_line_curs_arr">&rarr;</span> <span class="xtt_one_line_curs_get">${direction.rate.get}</span></div>
  <div class="xtt_one_line_reserv">${escapeHtml(direction.reserve)}</div>
</a>`;
  });
  return `<div class="xtt_table_body js_table_right">\n${rows.join("\n")}\n</div>`;
}

interface CaptchaView {
  left: string;
  right: string;
  symbol: string;
}

export interface ExchangePageView {
  /** Action URL of create_bid for this visit (query fields joined by &). */
  createBidUrl: string;
  captcha: CaptchaView;
  /** The direction needs verification and the visitor has no approved request. */
  kycRequired: boolean;
  /** Hidden form token that create_bid expects back. */
  token: string;
}

const kycNoticeText =
  "该方向需先完成身份认证后才能下单。Please complete the identity verification in your account before exchanging in this direction — go to verification.";

function notice(text: string, extra = ""): string {
  return `<div class="notice_message${extra}"><div class="notice_message_ins"><div class="notice_message_text"><div class="text">${text}</div></div></div></div>`;
}

function req(field: FieldSpec): string {
  return field.required ? ' <span class="req">*</span>' : "";
}

function help(field: FieldSpec): string {
  return field.help ? `\n    <div class="info_window"><div class="info_window_ins">${escapeHtml(field.help)}</div></div>` : "";
}

function control(field: FieldSpec, id: string): string {
  const placeholder = field.placeholder ? ` placeholder="${escapeHtml(field.placeholder)}"` : "";
  const idAttr = field.labelStyle === "for" ? ` id="${id}"` : "";
  switch (field.kind) {
    case "textarea":
      return `<textarea name="${field.name}"${idAttr}${placeholder} rows="3" class="js_${field.name}"></textarea>`;
    case "select":
      return `<select name="${field.name}"${idAttr} class="js_${field.name}">${(field.options ?? [])
        .map(([value, label]) => `<option value="${escapeHtml(value)}">${escapeHtml(label)}</option>`)
        .join("")}</select>`;
    default:
      return `<input type="${field.kind}" name="${field.name}"${idAttr}${placeholder} value="" class="js_${field.name}" autocomplete="off">`;
  }
}

function line(field: FieldSpec): string {
  const id = `xchange_${field.name}`;
  if (field.place === "check") {
    if (field.kind === "radio") {
      return (field.options ?? [])
        .map(
          ([value, label], n) =>
            `<div class="checkbox"><label><input type="radio" name="${field.name}" value="${escapeHtml(value)}"${n === 0 ? " checked" : ""}> ${escapeHtml(label)}</label></div>`,
        )
        .join("\n");
    }
    const text =
      field.name === "check_rule"
        ? '我已阅读并同意<a href="/zh/tos/" target="_blank">兑换规则</a>和 AML/KYC 政策'
        : escapeHtml(field.label);
    return `<div class="checkbox"><label><input type="checkbox" name="${field.name}" value="1"> ${text}${req(field)}</label></div>`;
  }
  const [lineClass, labelClass] =
    field.place === "pers" ? ["xchange_pers_line", "xchange_pers_label"] : ["xchange_curs_line", "xchange_curs_label"];
  const label =
    field.labelStyle === "for"
      ? `<div class="${labelClass}"><label for="${id}">${escapeHtml(field.label)}${req(field)}:</label></div>`
      : `<div class="${labelClass}">${escapeHtml(field.label)}${req(field)}:</div>`;
  return `<div class="${lineClass} js_line_wrapper">
    ${label}
    <div class="xchange_curs_input js_wrap_error">${control(field, id)}</div>${help(field)}
  </div>`;
}

/** The exchange page body of a direction: rate header, order form with its captcha, notices. */
export function exchangePageContent(direction: Direction, view: ExchangePageView): string {
  const give = giveAsset(direction);
  const get = getAsset(direction);
  const limits = limitTexts(direction);
  const fields = orderFields(direction);
  const col = (place: FieldSpec["place"]) =>
    fields
      .filter((f) => f.place === place)
      .map(line)
      .join("\n  ");
  const notices: string[] = [];
  if (view.kycRequired) {
    notices.push(notice(`${escapeHtml(kycNoticeText)} <a href="/zh/userverify/">去认证</a>`, " notice_kyc"));
  }
  notices.push(notice("人工处理方向：北京时间 09:00–23:00 内付款的订单通常在 30 分钟内完成。"));
  const sum1Hint = limits.minGive ? `最小 ${escapeHtml(limits.minGive)}，最大 ${escapeHtml(limits.maxGive)}` : "";
  return `<div class="xchange_div_wrap" id="exch_html">
<div class="xchange_info_line">汇率：<span class="js_course_html">${escapeHtml(rateText(direction))}</span>；储备：<span class="js_reserve_html">${escapeHtml(direction.reserve)} ${escapeHtml(get.code)}</span></div>
<form method="post" class="ajax_post_bids" action="${escapeHtml(view.createBidUrl)}">
  <input type="hidden" name="direction_id" class="js_direction_id" value="${direction.id}">
  <input type="hidden" name="bid_token" value="${view.token}">
  <input type="hidden" name="sum1c" value="">
  <input type="hidden" name="sum2c" value="">
  ${notices.join("\n  ")}
  <div class="xchange_div">
    <div class="xchange_div_col_give">
      <div class="xchange_div_title">付款 ${escapeHtml(give.name)}</div>
      <div class="xchange_curs_line js_line_wrapper">
        <div class="xchange_curs_label"><label for="sum1">发送金额 <span class="req">*</span>:</label></div>
        <div class="xchange_curs_input"><input type="text" name="sum1" id="sum1" class="js_sum1" value="${formatAmount(direction.minGive ?? 0, give.decimals)}"></div>
        <div class="info_window"><div class="info_window_ins">${sum1Hint}</div></div>
      </div>
      ${col("give")}
    </div>
    <div class="xchange_div_col_get">
      <div class="xchange_div_title">收款 ${escapeHtml(get.name)}</div>
      <div class="xchange_curs_line js_line_wrapper">
        <div class="xchange_curs_label">预计收到:</div>
        <div class="xchange_curs_input"><input type="text" name="sum2" class="js_sum2" value=""></div>
      </div>
      ${col("get")}
    </div>
  </div>
  <div class="xchange_pers">
    <div class="xchange_pers_title">联系信息</div>
    ${col("pers")}
  </div>
  <div class="xchange_checkdata_div">
    ${col("check")}
  </div>
  <div class="xchange_captcha_div captcha_div">
    <div class="captcha_title">请计算验证码</div>
    <img src="${escapeHtml(view.captcha.left)}" class="captcha1" alt="">
    <span class="captcha_sym">${escapeHtml(view.captcha.symbol)}</span>
    <img src="${escapeHtml(view.captcha.right)}" class="captcha2" alt="">
    <span class="captcha_eq">=</span>
    <input type="text" name="number" maxlength="4" autocomplete="off" value="">
    <a href="#" class="captcha_reload js_reload_captcha" title="刷新验证码">刷新</a>
  </div>
  <div class="xchange_submit_div"><input type="submit" name="submit" class="xchange_submit" value="创建订单"></div>
</form>
</div>`;
}

export interface RecentTrade {
  id: string;
  /** "15.12.2026, 12:30" */
  date: string;
  giveAmount: string;
  giveAssetId: string;
  getAmount: string;
  getAssetId: string;
}

export type TradesShape = "widget" | "shortcode";

/**
 * The "last exchanges" list as the exchanger's shortcode writes it: shortcode_ classes, ids only
 * on lines of real orders, double-quoted icon URLs, and orders still under way with only their
 * sent side.
 */
export function recentTradesShortcode(trades: readonly RecentTrade[], pending: readonly RecentTrade[], withLogo: boolean): string {
  const side = (amount: string, assetId: string) => {
    const asset = findAsset(assetId);
    const ico =
      withLogo && asset
        ? `<span class="shortcode_lchange_ico" style='background: url("/wp-content/uploads/${escapeHtml(asset.icon)}") center / cover'></span>`
        : "";
    return `<div class="shortcode_lchange_why">${ico}<span class="shortcode_lchange_sum">${escapeHtml(amount)}</span> <span class="shortcode_lchange_name">${escapeHtml(asset?.code ?? "")}</span></div>`;
  };
  const idClass = (t: RecentTrade) => (/^\d+$/.test(t.id) ? ` lchangeid_${escapeHtml(t.id)}` : "");
  const lines = [
    ...pending.map(
      (t) =>
        `<div class="shortcode_lchange_line${idClass(t)}"><span class="shortcode_lchange_date">${escapeHtml(t.date)}</span>${side(t.giveAmount, t.giveAssetId)}</div>`,
    ),
    ...trades.map(
      (t) =>
        `<div class="shortcode_lchange_line${idClass(t)}"><span class="shortcode_lchange_date">${escapeHtml(t.date)}</span>${side(t.giveAmount, t.giveAssetId)}<span class="shortcode_lchange_arr">&rarr;</span>${side(t.getAmount, t.getAssetId)}</div>`,
    ),
  ];
  return `<div class="shortcode_lchange">\n${lines.join("\n")}\n</div>`;
}

/** The service's "last exchanges" widget. */
export function recentTradesWidget(trades: readonly RecentTrade[], withLogo: boolean): string {
  const side = (amount: string, assetId: string) => {
    const asset = findAsset(assetId);
    const ico =
      withLogo && asset
        ? `<div class="widget_lchange_ico" style="background-image: url('/wp-content/uploads/${escapeHtml(asset.icon)}');"></div>`
        : "";
    return `<div class="widget_lchange_why">${ico}<div class="widget_lchange_sum">${escapeHtml(amount)}</div> <div class="widget_lchange_name">${escapeHtml(asset?.code ?? "")}</div></div>`;
  };
  const lines = trades.map(
    (t) => `<div class="widget_lchange_line lchangeid_${escapeHtml(t.id)}">
  <div class="widget_lchange_date">${escapeHtml(t.date)}</div>
  <div class="widget_lchange_body">${side(t.giveAmount, t.giveAssetId)}<div class="widget_lchange_arr"></div>${side(t.getAmount, t.getAssetId)}</div>
</div>`,
  );
  return `<div class="widget_lchange_div"><div class="widget_lchange_title">最近成交</div>\n${lines.join("\n")}\n</div>`;
}
