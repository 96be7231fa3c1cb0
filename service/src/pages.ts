// Site pages that are not part of a feature: home, sign-in and registration pages, the style
// sheet and the captcha digit pictures.
import type { ServiceContext } from "./context";
import { bytes, notFound, redirect, reply } from "./http/reply";
import type { Router } from "./http/router";
import { captchaImagePrefix } from "./captcha";
import { ajaxForm, captchaLine, fieldLine, submitLine } from "./forms";
import { guestLoginBlock } from "./accounts/account-page";

const styleSheet = `body{font-family:sans-serif;margin:0;background:#f4f6fb;color:#1d2333}
#container{max-width:1100px;margin:0 auto;padding:12px}
.toplinks{display:flex;justify-content:space-between;font-size:13px}
.menu{display:flex;gap:16px;list-style:none;padding:0}
.form_field_line{margin:8px 0}.resultfalse{color:#b3261e}.resulttrue{color:#1b7f3b}
table{border-collapse:collapse;width:100%}td,th{border:1px solid #d8dce6;padding:6px}`;

export function registerPages(router: Router, ctx: ServiceContext): void {
  router.page("/", (req) => redirect(req.visit.lang === "en" ? "/en/" : "/zh/", 302));
  router.page("/en/", (req) =>
    ctx.page(req, { title: "Currency exchange", content: `<p>Please switch to the Chinese site.</p>`, bodyClass: "home" }),
  );

  router.page("/zh/", (req) => {
    const sections = ctx.home.map((section) => section(req)).join("\n");
    const content = `<div class="home_intro"><p>快速、安全的电子货币兑换服务。选择兑换方向，填写金额即可下单。</p></div>
${sections}`;
    return ctx.page(req, { title: "在线兑换", content, bodyClass: "home page-home" });
  });

  router.page("/zh/login/", (req) =>
    req.user ? redirect(`${ctx.config.origin}/zh/account/`) : ctx.page(req, { title: "登录", content: guestLoginBlock(ctx, req) }),
  );

  router.page("/zh/register/", (req) => {
    const c = ctx.captcha.current(req.visit);
    const content = ajaxForm(
      ctx.actionUrl(req, "registerform"),
      `${fieldLine("login", "用户名", { required: true })}
${fieldLine("email", "邮箱", { type: "email", required: true })}
${fieldLine("pass", "密码", { type: "password", required: true })}
${fieldLine("pass2", "重复密码", { type: "password", required: true })}
<div class="form_field_line"><label><input type="checkbox" name="check_rule" value="1" /> 我已阅读并同意服务规则</label></div>
${captchaLine(ctx.captcha.imagePath(c.leftToken), ctx.captcha.imagePath(c.rightToken), c.symbol)}
${submitLine("注册")}`,
      "ajax_post_form registerform",
    );
    return ctx.page(req, { title: "注册", content });
  });

  router.page("/wp-content/themes/zentiro/style.css", () =>
    reply(200, styleSheet, "text/css; charset=UTF-8", { "cache-control": "max-age=86400" }),
  );

  router.prefix(captchaImagePrefix, (req) => {
    const token = /^([0-9a-f]{16})\.png$/.exec(req.path.slice(captchaImagePrefix.length))?.[1];
    const png = token ? ctx.captcha.image(token) : null;
    return png ? bytes(png, "image/png", { "cache-control": "no-store" }) : notFound();
  });
}
