// The security page and `securityform`: new password, recovery, sign-in notices, e-mail PIN and
// the allowed IP list.
import type { ServiceContext } from "../context";
import { json } from "../http/reply";
import type { Router } from "../http/router";
import { ajaxForm, fieldLine, selectLine, submitLine, textareaLine } from "../forms";
import { guestLoginBlock } from "./account-page";
import { hashPassword } from "./users";

const yesNo = (on: boolean): [string, string][] =>
  on
    ? [
        ["1", "是"],
        ["0", "否"],
      ]
    : [
        ["0", "否"],
        ["1", "是"],
      ];
const dotted = /^\d{1,3}(\.\d{1,3}){3}$/;

export function registerSecurityRoutes(router: Router, ctx: ServiceContext): void {
  router.page("/zh/security/", (req) => {
    const user = req.user;
    if (!user) return ctx.page(req, { title: "安全设置", content: guestLoginBlock(ctx, req) });
    const s = user.security;
    // Options are listed with the current value first, and only sometimes marked selected,
    // the way the live page renders them.
    const content = ajaxForm(
      ctx.actionUrl(req, "securityform"),
      `${fieldLine("pass", "新密码", { type: "password", hint: "不修改请留空" })}
${fieldLine("pass2", "重复新密码", { type: "password" })}
${selectLine("sec_lostpass", "允许找回密码", yesNo(s.sec_lostpass), "")}
${selectLine(
  "alogs_email",
  "登录时发送邮件通知",
  [
    ["0", "否"],
    ["1", "是"],
  ],
  s.alogs_email ? "1" : "0",
)}
${selectLine(
  "email_login",
  "登录需要邮箱 PIN",
  [
    ["0", "否"],
    ["1", "是"],
  ],
  s.email_login ? "1" : "0",
)}
${textareaLine("enable_ips", "允许登录的 IP 地址", s.enable_ips, "每行一个，留空表示不限制")}
${submitLine("保存")}`,
      "ajax_post_form securityform",
    );
    return ctx.page(req, { title: "安全设置", content });
  });

  router.action("securityform", (req) => {
    const user = req.user;
    if (!user) return json({ status: "error", status_text: "请先登录。" });
    const f = req.form;
    const pass = f.get("pass") ?? "";
    const pass2 = f.get("pass2") ?? "";
    const ips = (f.get("enable_ips") ?? "").trim();
    const errors: Record<string, string> = {};
    if (pass && pass.length < 6) errors.password = "新密码至少需要 6 位";
    if (pass !== pass2) errors.confirm_password = "两次输入的新密码不一致";
    const pieces = ips.split(/[\s,;]+/).filter(Boolean);
    const badIp = pieces.find((p) => !dotted.test(p) || p.split(".").some((g) => Number(g) > 255));
    const here = req.ip.replace(/^::ffff:/, "").replace(/^::1$/, "127.0.0.1");
    if (badIp) errors.allowed_ips = `IP 地址格式不正确：${badIp}`;
    else if (pieces.length && !pieces.includes(here)) errors.allowed_ips = `列表中必须包含当前 IP 地址 ${here}，否则将无法登录`;
    const flags = ["sec_lostpass", "alogs_email", "email_login"] as const;
    for (const name of flags) {
      const v = f.get(name);
      if (v !== null && v !== "0" && v !== "1") errors[name] = "取值无效";
    }
    if (Object.keys(errors).length) return json({ status: "error", status_text: "请检查高亮字段。", error_fields: errors });
    for (const name of flags) {
      const v = f.get(name);
      if (v !== null) user.security[name] = v === "1";
    }
    user.security.enable_ips = pieces.join("\n");
    if (pass) user.passwordHash = hashPassword(pass);
    ctx.store.changed();
    return json({ status: "success", status_text: pass ? "设置已保存，密码已更新。" : "设置已保存。" });
  });
}
