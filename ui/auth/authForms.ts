// Auth forms: records, client-side checks and the mapping of the service's field errors.
import { fieldKey, messageFromValue, readErrorSources, requireText, validateEmail } from "../core/messages";
import type { FieldErrors } from "../core/messages";

export type AuthMode = "login" | "register" | "lostpass";
export type AuthFormName = AuthMode;

export interface LoginForm {
  logmail: string;
  pass: string;
  user_pin: string;
  number: string;
}

export interface RegisterForm {
  login: string;
  email: string;
  pass: string;
  pass2: string;
  number: string;
  check_rule: boolean;
}

export interface LostPassForm {
  email: string;
  number: string;
}

export const initialLoginForm: LoginForm = { logmail: "", pass: "", user_pin: "", number: "" };
export const initialRegisterForm: RegisterForm = {
  login: "",
  email: "",
  pass: "",
  pass2: "",
  number: "",
  check_rule: true,
};
export const initialLostPassForm: LostPassForm = { email: "", number: "" };

export const authModes: readonly { mode: AuthMode; label: string }[] = [
  { mode: "login", label: "登录" },
  { mode: "register", label: "注册" },
  { mode: "lostpass", label: "找回" },
];

function collect(form: AuthFormName, checks: Record<string, string>): FieldErrors {
  const errors: FieldErrors = {};
  for (const [field, message] of Object.entries(checks)) {
    if (message) errors[fieldKey(form, field)] = message;
  }
  return errors;
}

export function validateLoginForm(form: LoginForm): FieldErrors {
  return collect("login", {
    logmail: requireText(form.logmail, "账号或邮箱"),
    pass: requireText(form.pass, "密码"),
    number: requireText(form.number, "验证码"),
  });
}

export function validateRegisterForm(form: RegisterForm): FieldErrors {
  let pass2 = requireText(form.pass2, "确认密码");
  if (!pass2 && form.pass !== "" && form.pass !== form.pass2) pass2 = "两次输入的密码不一致。";
  return collect("register", {
    login: requireText(form.login, "用户名"),
    email: validateEmail(form.email, "邮箱"),
    pass: requireText(form.pass, "密码"),
    pass2,
    number: requireText(form.number, "验证码"),
    check_rule: form.check_rule ? "" : "请先同意服务规则。",
  });
}

export function validateLostPassForm(form: LostPassForm): FieldErrors {
  return collect("lostpass", {
    email: validateEmail(form.email),
    number: requireText(form.number, "验证码"),
  });
}

const authFormFields: Record<AuthFormName, readonly string[]> = {
  login: ["logmail", "pass", "user_pin", "number"],
  register: ["login", "email", "pass", "pass2", "number", "check_rule"],
  lostpass: ["email", "number"],
};

const sharedAliases: Record<string, string> = {
  captcha: "number",
  password: "pass",
  confirm_password: "pass2",
  password_confirm: "pass2",
  pass_confirm: "pass2",
  rule: "check_rule",
  terms: "check_rule",
};

const authAliases: Record<AuthFormName, Record<string, string>> = {
  login: { ...sharedAliases, email: "logmail", mail: "logmail", username: "logmail", user: "logmail", user_pin: "user_pin" },
  register: { ...sharedAliases, email: "email", mail: "email", username: "login", user: "login", user_pin: "number" },
  lostpass: { ...sharedAliases, email: "email", mail: "email", username: "login", user: "login", user_pin: "number" },
};

export function mapAuthFieldErrors(answer: unknown, form: AuthFormName): FieldErrors {
  const errors: FieldErrors = {};
  const aliases = authAliases[form];
  for (const { name, value } of readErrorSources(answer)) {
    const key = name.trim().toLowerCase();
    const field = Object.hasOwn(aliases, key) ? aliases[key] : key;
    if (authFormFields[form].includes(field)) errors[fieldKey(form, field)] = messageFromValue(value);
  }
  return errors;
}

export function withoutKey(errors: FieldErrors, key: string): FieldErrors {
  if (!Object.hasOwn(errors, key)) return errors;
  const next = { ...errors };
  delete next[key];
  return next;
}
