// The personal account page and its form (`accountform`); guests get the sign-in form instead.
import type { ServiceContext } from "../context";
import { json } from "../http/reply";
import type { Router, ServiceRequest } from "../http/router";
import { ajaxForm, captchaLine, fieldLine, submitLine } from "../forms";
import { esc } from "../html";
import type { Profile } from "../store";

const profileFields: [keyof Profile, string, string][] = [
  ["last_name", "姓", ""],
  ["first_name", "名", ""],
  ["second_name", "父名", "没有可留空"],
  ["user_phone", "手机号", "国际格式，例如 +8613800000000"],
  ["user_telegram", "Telegram", "例如 @username"],
  ["user_passport", "护照号码", ""],
];

/** The sign-in form a guest sees on account pages. */
export function guestLoginBlock(ctx: ServiceContext, req: ServiceRequest): string {
  const c = ctx.captcha.current(req.visit);
  return `<div class="not_logged"><div class="resultfalse">请先登录后再访问此页面。</div>
${ajaxForm(
  ctx.actionUrl(req, "loginform"),
  `${fieldLine("logmail", "账号或邮箱", { required: true })}
${fieldLine("pass", "密码", { type: "password", required: true })}
${fieldLine("user_pin", "个人 PIN", { hint: "仅在开启邮箱 PIN 时需要" })}
${captchaLine(ctx.captcha.imagePath(c.leftToken), ctx.captcha.imagePath(c.rightToken), c.symbol)}
${submitLine("登录")}`,
  "ajax_post_form loginform",
)}
<p><a href="/zh/register/">注册</a> · <a href="/zh/lostpass/">忘记密码</a></p></div>`;
}

export function registerAccountPage(router: Router, ctx: ServiceContext): void {
  router.page("/zh/account/", (req) => {
    const user = req.user;
    if (!user) return ctx.page(req, { title: "个人账户", content: guestLoginBlock(ctx, req), bodyClass: "page page-account" });
    const verified = ctx.isVerified(user);
    const locked = verified ? "认证通过后不可修改" : "";
    const content = `<div class="account_info">
  <div class="account_line">注册时间：<span>${new Date(user.createdAt).toISOString().slice(0, 10)}</span></div>
  <div class="account_line">推荐人：<span class="account_referrer">${esc(user.referrer ?? "—")}</span></div>
  <div class="account_line">联盟余额：<span class="account_balance">${user.affiliateBalance.toFixed(2)} USD</span></div>
</div>
${ajaxForm(
  ctx.actionUrl(req, "accountform"),
  `${fieldLine("login", "登录名", { value: user.login, disabled: true })}
${fieldLine("email", "邮箱", { value: user.email, disabled: true })}
${profileFields
  .map(([name, label, hint]) =>
    fieldLine(name, label, {
      value: user.profile[name],
      hint: (name === "last_name" || name === "first_name" || name === "user_passport") && verified ? locked : hint,
      disabled: verified && (name === "last_name" || name === "first_name" || name === "user_passport"),
    }),
  )
  .join("\n")}
${submitLine("保存")}`,
  "ajax_post_form accountform",
)}`;
    return ctx.page(req, { title: "个人账户", content, bodyClass: "page page-account" });
  });

  router.action("accountform", (req) => {
    const user = req.user;
    if (!user) return json({ status: "error", status_text: "请先登录。" });
    const verified = ctx.isVerified(user);
    const next: Profile = { ...user.profile };
    for (const [name] of profileFields) {
      const value = req.form.get(name);
      if (value === null) continue;
      // Names and the document number are frozen once the identity check has passed.
      if (verified && (name === "last_name" || name === "first_name" || name === "user_passport")) continue;
      next[name] = value.trim();
    }
    const errors: Record<string, string>[] = [];
    if (next.user_phone && !/^\+?[0-9][0-9 ()-]{5,19}$/.test(next.user_phone))
      errors.push({ name: "user_phone", text: "手机号格式不正确" });
    if (next.user_telegram && !/^@?[A-Za-z0-9_]{4,32}$/.test(next.user_telegram))
      errors.push({ name: "user_telegram", text: "Telegram 用户名格式不正确" });
    if (next.user_passport && !/^[A-Za-z0-9 -]{5,20}$/.test(next.user_passport))
      errors.push({ name: "passport", text: "证件号应为 5-20 位字母或数字" });
    if (next.last_name.length > 50) errors.push({ name: "surname", text: "姓过长" });
    if (next.first_name.length > 50) errors.push({ name: "firstname", text: "名过长" });
    if (errors.length) return json({ status: "error", status_text: "请检查高亮字段。", errors });
    user.profile = next;
    ctx.store.changed();
    return json({ status: "success", status_text: "资料已保存。" });
  });
}
