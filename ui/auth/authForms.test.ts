import { describe, expect, it } from "vitest";
import { initialRegisterForm, mapAuthFieldErrors, validateLoginForm, validateLostPassForm, validateRegisterForm } from "./authForms";
import type { AuthFormName } from "./authForms";

describe("client-side checks", () => {
  const register = { ...initialRegisterForm, login: "bob", email: "bob@mail.cn", pass: "a", pass2: "a", number: "7" };

  it.each<[string, Record<string, string>, Record<string, string>]>([
    [
      "empty login form",
      validateLoginForm({ logmail: " ", pass: "", user_pin: "", number: "" }),
      { "login.logmail": "请填写账号或邮箱。", "login.pass": "请填写密码。", "login.number": "请填写验证码。" },
    ],
    ["complete login form (PIN optional)", validateLoginForm({ logmail: "a", pass: "b", user_pin: "", number: "1" }), {}],
    ["complete register form", validateRegisterForm(register), {}],
    ["different passwords", validateRegisterForm({ ...register, pass2: "b" }), { "register.pass2": "两次输入的密码不一致。" }],
    ["empty repeated password", validateRegisterForm({ ...register, pass2: "" }), { "register.pass2": "请填写确认密码。" }],
    ["rules not accepted", validateRegisterForm({ ...register, check_rule: false }), { "register.check_rule": "请先同意服务规则。" }],
    ["bad e-mail", validateRegisterForm({ ...register, email: "bob@mail" }), { "register.email": "请输入有效的邮箱。" }],
    [
      "empty recovery form",
      validateLostPassForm({ email: "", number: "" }),
      { "lostpass.email": "请填写邮箱。", "lostpass.number": "请填写验证码。" },
    ],
  ])("%s", (_name, errors, expected) => {
    expect(errors).toEqual(expected);
  });
});

describe("mapAuthFieldErrors", () => {
  it.each<[AuthFormName, unknown, Record<string, string>]>([
    ["login", { error_fields: { email: "未找到账户" } }, { "login.logmail": "未找到账户" }],
    ["login", { errors: ["captcha"] }, { "login.number": "请检查此项" }],
    ["login", { errors: { " User_PIN ": "<b>PIN 错误</b>" } }, { "login.user_pin": "PIN 错误" }],
    ["register", { error_fields: { user_pin: "bad" } }, { "register.number": "bad" }],
    [
      "register",
      {
        errors: [
          { name: "terms", text: "必须同意" },
          { name: "password_confirm", message: "不一致" },
        ],
      },
      {
        "register.check_rule": "必须同意",
        "register.pass2": "不一致",
      },
    ],
    ["register", { errors: { username: "已存在", logmail: "dropped" } }, { "register.login": "已存在" }],
    ["lostpass", { errors: { mail: "无此邮箱", username: "not a lostpass field", pass: "x" } }, { "lostpass.email": "无此邮箱" }],
  ])("%s %j", (form, answer, expected) => {
    expect(mapAuthFieldErrors(answer, form)).toEqual(expected);
  });
});
