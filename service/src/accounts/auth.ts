// Sign-in, registration, password recovery, sign-out, the language switch and the captcha reload.
import { randomBytes, randomInt } from "node:crypto";
import type { ServiceContext } from "../context";
import { json, redirect, cookie } from "../http/reply";
import type { Router, ServiceRequest } from "../http/router";
import { langCookie, sessionCookie, sessionLifetimeMs } from "../visits";
import { checkPassword, createUser, findUser, hashPassword } from "./users";
import { ajaxForm, fieldLine, submitLine } from "../forms";

const sessionMaxAge = sessionLifetimeMs / 1000;
const loginPattern = /^[A-Za-z0-9_.-]{3,30}$/;
export const emailPattern = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;

/** A redirect target on the service (its own hosts or a root-relative path), else /zh/. */
function safeReturnUrl(ctx: ServiceContext, value: string | null): string {
  if (!value) return "/zh/";
  try {
    const target = new URL(value, ctx.config.origin);
    const s = ctx.config.settings;
    const hosts = [ctx.config.originHost, s.bareDomain, s.wwwHost];
    if ((target.protocol === "https:" || target.protocol === "http:") && hosts.includes(target.hostname)) {
      return `${ctx.config.origin}${target.pathname}${target.search}`;
    }
  } catch {
    // fall through
  }
  return "/zh/";
}

function clientIp(req: ServiceRequest): string {
  return req.ip.replace(/^::ffff:/, "");
}

function ipAllowed(list: string, ip: string): boolean {
  const allowed = list.split(/[\s,;]+/).filter(Boolean);
  return allowed.length === 0 || allowed.includes(ip) || (ip === "::1" && allowed.includes("127.0.0.1"));
}

export function registerAuthRoutes(router: Router, ctx: ServiceContext): void {
  const { store } = ctx;

  router.action(
    "set_site_lang",
    (req) => {
      const lang = req.query.get("lang") === "en" ? "en" : "zh";
      req.visit.lang = lang;
      store.changed();
      const r = redirect(safeReturnUrl(ctx, req.query.get("return_url")), 302);
      const now = ctx.now();
      // Two cookies folded into one Set-Cookie value, as the live site's proxy sends them.
      r.cookies.push([
        cookie(langCookie, lang, 365 * 24 * 3600, now),
        cookie("zt_lang_set", String(Math.floor(now / 1000)), 365 * 24 * 3600, now),
      ]);
      return r;
    },
    { anyVisit: true },
  );

  router.action("captcha_reload", (req) => ctx.answer(req, { status: "success", status_text: "" }, "html"));

  router.action("loginform", (req) => {
    const f = req.form;
    const logmail = (f.get("logmail") ?? "").trim();
    const pass = f.get("pass") ?? "";
    const pin = (f.get("user_pin") ?? "").trim();
    const captchaOk = ctx.captcha.check(req.visit, f.get("number"));
    const errors: Record<string, string> = {};
    if (!logmail) errors.email = "请输入账号或邮箱";
    if (!pass) errors.password = "请输入密码";
    if (!captchaOk) errors.captcha = "验证码错误";
    if (Object.keys(errors).length) {
      return ctx.answer(
        req,
        { status: "error", status_text: captchaOk ? "请填写必填字段。" : "验证码不正确。", error_fields: errors },
        "path",
      );
    }
    const user = findUser(store, logmail);
    if (!user || !checkPassword(pass, user.passwordHash)) {
      return ctx.answer(req, { status: "error", status_text: "<strong>错误！</strong> 账号或密码不正确。" }, "path");
    }
    if (!ipAllowed(user.security.enable_ips, clientIp(req))) {
      return ctx.answer(req, { status: "error", status_text: "不允许从当前 IP 地址登录此账户。" }, "path");
    }
    if (user.security.email_login) {
      if (!pin || !user.pendingPin) {
        user.pendingPin = String(randomInt(100000, 1000000));
        store.changed();
        ctx.mail(user.email, "登录 PIN 码", `您的登录 PIN 码：${user.pendingPin}`);
        return ctx.answer(
          req,
          { status: "error", status_text: "PIN 码已发送到您的邮箱。", error_fields: { user_pin: "请输入邮件中的 PIN 码" } },
          "path",
        );
      }
      if (pin !== user.pendingPin) {
        return ctx.answer(req, { status: "error", status_text: "PIN 码不正确。", error_fields: { user_pin: "PIN 码不正确" } }, "path");
      }
      user.pendingPin = null;
    }
    const previous = req.cookies[sessionCookie];
    if (previous) delete store.data.sessions[previous];
    for (const [t, s] of Object.entries(store.data.sessions))
      if (ctx.now() - s.createdAt > sessionLifetimeMs) delete store.data.sessions[t];
    const token = randomBytes(24).toString("hex");
    store.data.sessions[token] = { login: user.login, createdAt: ctx.now() };
    store.changed();
    if (user.security.alogs_email)
      ctx.mail(user.email, "账户登录通知", `您的账户于 ${new Date(ctx.now()).toISOString()} 从 ${clientIp(req)} 登录。`);
    const r = ctx.answer(req, { status: "success", status_text: "登录成功，正在跳转…", url: `${ctx.config.origin}/zh/account/` }, "path");
    r.cookies.push([
      cookie(sessionCookie, token, sessionMaxAge, ctx.now(), "; HttpOnly"),
      cookie("zt_logged", "1", sessionMaxAge, ctx.now()),
    ]);
    return r;
  });

  router.action("registerform", (req) => {
    const f = req.form;
    const login = (f.get("login") ?? "").trim();
    const email = (f.get("email") ?? "").trim();
    const pass = f.get("pass") ?? "";
    const pass2 = f.get("pass2") ?? "";
    const errors: Record<string, string>[] = [];
    if (!loginPattern.test(login)) errors.push({ name: "username", text: "用户名需为 3-30 位字母、数字或 _ . -" });
    else if (findUser(store, login)) errors.push({ name: "username", text: "该用户名已被占用" });
    if (!emailPattern.test(email)) errors.push({ field: "email", message: "邮箱格式不正确" });
    else if (findUser(store, email)) errors.push({ field: "email", message: "该邮箱已注册" });
    if (pass.length < 6) errors.push({ name: "password", text: "密码至少需要 6 位" });
    if (pass !== pass2) errors.push({ id: "confirm_password", error: "两次输入的密码不一致" });
    if (f.get("check_rule") !== "1") errors.push({ name: "rule", value: "请同意服务规则" });
    const captchaOk = ctx.captcha.check(req.visit, f.get("number"));
    if (!captchaOk)
      return ctx.answer(req, {
        status: "error",
        status_text: "验证码不正确。",
        error_fields: ["captcha"],
        ...(errors.length ? { errors } : {}),
      });
    if (errors.length) return ctx.answer(req, { status: "error", status_text: "请检查表单字段。", errors });
    const user = createUser(store, login, email, pass, req.visit.referral, ctx.now());
    ctx.mail(user.email, "欢迎注册 Zentiro", `您的账号 ${user.login} 已创建。`);
    return ctx.answer(req, { status: "success", status_text: "注册成功！请使用您的账号登录。" });
  });

  router.action("lostpass1", (req) => {
    const email = (req.form.get("email") ?? "").trim();
    const captchaOk = ctx.captcha.check(req.visit, req.form.get("number"));
    const errors: Record<string, string>[] = [];
    if (!emailPattern.test(email)) errors.push({ field: "email", message: "请输入有效的邮箱" });
    if (!captchaOk) errors.push({ field: "captcha", message: "验证码错误" });
    if (errors.length) return ctx.answer(req, { status: "error", status_text: "请检查表单字段。", error_fields: errors }, "html");
    const user = findUser(store, email);
    if (user && user.email.toLowerCase() === email.toLowerCase() && user.security.sec_lostpass) {
      const key = randomBytes(16).toString("hex");
      const keys = store.bucket<Record<string, { login: string; at: number }>>("lostpassKeys", () => ({}));
      keys[key] = { login: user.login, at: ctx.now() };
      store.changed();
      ctx.mail(user.email, "重置密码", `打开 ${ctx.config.origin}/zh/lostpass/?key=${key} 设置新密码（1 小时内有效）。`);
    }
    // The same answer whether or not the address is registered, so it cannot be used to probe accounts.
    return ctx.answer(req, { status: "success", status_text: "如果该邮箱已注册，重置密码的链接已发送到邮箱。" }, "html");
  });

  router.page("/zh/lostpass/", (req) => {
    const key = req.query.get("key") ?? "";
    const keys = store.bucket<Record<string, { login: string; at: number }>>("lostpassKeys", () => ({}));
    const valid = keys[key] && ctx.now() - keys[key]!.at < 3600_000;
    const content = valid
      ? ajaxForm(
          ctx.actionUrl(req, "lostpass2"),
          `<input type="hidden" name="key" value="${key}" />${fieldLine("pass", "新密码", { type: "password", required: true })}${fieldLine("pass2", "重复密码", { type: "password", required: true })}${submitLine("保存")}`,
        )
      : `<div class="resultfalse">链接无效或已过期。</div>`;
    return ctx.page(req, { title: "重置密码", content });
  });

  router.action("lostpass2", (req) => {
    const keys = store.bucket<Record<string, { login: string; at: number }>>("lostpassKeys", () => ({}));
    const key = req.form.get("key") ?? "";
    const entry = keys[key];
    const user = entry && ctx.now() - entry.at < 3600_000 ? store.data.users[entry.login] : undefined;
    if (!user) return json({ status: "error", status_text: "链接无效或已过期。" });
    const pass = req.form.get("pass") ?? "";
    if (pass.length < 6) return json({ status: "error", status_text: "请检查表单字段。", error_fields: { password: "密码至少需要 6 位" } });
    if (pass !== req.form.get("pass2"))
      return json({ status: "error", status_text: "请检查表单字段。", error_fields: { confirm_password: "两次输入的密码不一致" } });
    user.passwordHash = hashPassword(pass);
    delete keys[key];
    store.changed();
    return json({ status: "success", status_text: "密码已更新，请登录。" });
  });

  router.action(
    "logout",
    (req) => {
      const token = req.cookies[sessionCookie];
      if (token && store.data.sessions[token]) {
        delete store.data.sessions[token];
        store.changed();
      }
      const r = redirect(safeReturnUrl(ctx, req.query.get("return_url")), 302);
      r.cookies.push([cookie(sessionCookie, "deleted", 0, ctx.now()), cookie("zt_logged", "deleted", 0, ctx.now())]);
      return r;
    },
    { anyVisit: true },
  );
}
