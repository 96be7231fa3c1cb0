import { ChevronDown, CircleCheck, LoaderCircle, LogIn, Mail, ShieldCheck, TriangleAlert, UserPlus, Headphones } from "lucide-react";
import { useEffect, useId, useState } from "react";
import type { FormEvent, ReactNode } from "react";
import type { AuthState } from "../core/authMarkers";
import type { CaptchaImages, CaptchaSide } from "../core/captcha";
import { fieldKey } from "../core/messages";
import type { FieldErrors } from "../core/messages";
import type { Notice } from "../core/notice";
import { NoticeBanner } from "../core/NoticeBanner";
import { SubmitButton } from "../core/SubmitButton";
import { typedText } from "../core/typedNumber";
import { authModes } from "./authForms";
import type { AuthFormName, AuthMode, LoginForm, LostPassForm, RegisterForm } from "./authForms";
import { CaptchaPanel } from "./CaptchaPanel";

export interface AuthPageProps {
  authMode: AuthMode;
  authState: AuthState;
  authMessage: string;
  /** The message tells of a failed sign-in. */
  authMessageFailed?: boolean;
  isBusy: boolean;
  loginForm: LoginForm;
  registerForm: RegisterForm;
  lostPassForm: LostPassForm;
  authErrors: FieldErrors;
  /** The live chat's opener; it asks for a sign-in first and opens the chat after it. */
  onOpenCustomerService?: () => void;
  notice: Notice | null;
  onDismissNotice: () => void;
  captchaImages: CaptchaImages;
  captchaState: string;
  isCaptchaLoading: boolean;
  onModeChange: (mode: AuthMode) => void;
  onLoginFormChange: (form: LoginForm) => void;
  onRegisterFormChange: (form: RegisterForm) => void;
  onLostPassFormChange: (form: LostPassForm) => void;
  onClearFieldError: (form: AuthFormName, field: string) => void;
  onRefreshCaptcha: () => void;
  onCaptchaImageLoad: (side: CaptchaSide) => void;
  onCaptchaImageError: () => void;
  onLoginSubmit: () => void;
  onRegisterSubmit: () => void;
  onLostPasswordSubmit: () => void;
}

interface TextFieldProps {
  label: string;
  value: string;
  error?: string;
  type?: "text" | "password";
  inputMode?: "text" | "numeric" | "email";
  autoComplete: string;
  onChange: (value: string) => void;
  children?: ReactNode;
}

// The caption names the input (aria-labelledby), so the error and the hint below it are read
// as its description, not as part of its name.
function TextField({ label, value, error, type = "text", inputMode, autoComplete, onChange, children }: TextFieldProps) {
  const id = useId();
  const describedBy = [error ? `${id}-error` : "", children ? `${id}-hint` : ""].filter(Boolean).join(" ");
  return (
    <label>
      <span id={`${id}-caption`}>{label}</span>
      <input
        type={type}
        inputMode={inputMode}
        autoComplete={autoComplete}
        value={value}
        className={error ? "input-error" : undefined}
        aria-labelledby={`${id}-caption`}
        aria-invalid={error ? true : undefined}
        aria-describedby={describedBy || undefined}
        onChange={(event) => onChange(typedText(event.target.value, inputMode))}
      />
      {error && (
        <strong className="field-error" id={`${id}-error`}>
          {error}
        </strong>
      )}
      {children && <span id={`${id}-hint`}>{children}</span>}
    </label>
  );
}

// Enter in any field submits the mode's form; the page never navigates.
function ModeForm({ name, onSubmit, children }: { name: string; onSubmit: () => void; children: ReactNode }) {
  const submit = (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    onSubmit();
  };
  return (
    <form className="auth-mode-form" name={name} aria-label={name} noValidate onSubmit={submit}>
      {children}
    </form>
  );
}

export function AuthPage(props: AuthPageProps) {
  const { authMode, authState, authMessage, isBusy, authErrors, onClearFieldError } = props;
  const checking = authState === "unknown";
  // While a submit runs nothing of the form can change under it.
  const locked = checking || isBusy;
  const pending = checking || authState === "loggingOut";
  const errorOf = (form: AuthFormName, field: string) => authErrors[fieldKey(form, field)];
  const pinError = errorOf("login", "user_pin");
  const formId = useId();
  // Open when the PIN matters; afterwards the user decides. A new PIN error opens it again.
  const [advancedOpen, setAdvancedOpen] = useState(() => Boolean(pinError || props.loginForm.user_pin));
  useEffect(() => {
    if (pinError) setAdvancedOpen(true);
  }, [pinError]);

  const captcha = (form: AuthFormName, value: string, onChange: (value: string) => void) => (
    <CaptchaPanel
      value={value}
      images={props.captchaImages}
      stateText={props.captchaState}
      error={errorOf(form, "number")}
      isLoading={props.isCaptchaLoading}
      onChange={(next) => {
        onChange(next);
        onClearFieldError(form, "number");
      }}
      onRefresh={props.onRefreshCaptcha}
      onImageLoad={props.onCaptchaImageLoad}
      onImageError={props.onCaptchaImageError}
    />
  );

  function loginFields() {
    const form = props.loginForm;
    const change = (field: keyof LoginForm) => (value: string) => {
      props.onLoginFormChange({ ...form, [field]: value });
      onClearFieldError("login", field);
    };
    return (
      <ModeForm name="登录" onSubmit={props.onLoginSubmit}>
        <TextField
          label="账号或邮箱"
          value={form.logmail}
          error={errorOf("login", "logmail")}
          autoComplete="username"
          onChange={change("logmail")}
        />
        <TextField
          label="密码"
          type="password"
          value={form.pass}
          error={errorOf("login", "pass")}
          autoComplete="current-password"
          onChange={change("pass")}
        />
        <details className="auth-advanced" open={advancedOpen} onToggle={(event) => setAdvancedOpen(event.currentTarget.open)}>
          <summary>
            <ShieldCheck size={15} />
            高级 / 安全选项
            <ChevronDown size={16} className="auth-advanced-chevron" />
          </summary>
          <TextField
            label="PIN 码（可选）"
            value={form.user_pin}
            error={pinError}
            inputMode="numeric"
            autoComplete="off"
            onChange={change("user_pin")}
          >
            <small className="form-hint">仅在账户设置过个人 PIN 码时填写，未设置请留空。</small>
          </TextField>
        </details>
        {captcha("login", form.number, change("number"))}
        <SubmitButton working={isBusy} icon={<LogIn size={18} />} label="登录" />
      </ModeForm>
    );
  }

  function registerFields() {
    const form = props.registerForm;
    const change = (field: Exclude<keyof RegisterForm, "check_rule">) => (value: string) => {
      props.onRegisterFormChange({ ...form, [field]: value });
      onClearFieldError("register", field);
      if (field === "pass") onClearFieldError("register", "pass2");
    };
    const ruleError = errorOf("register", "check_rule");
    const ruleErrorId = `${formId}-rule-error`;
    return (
      <ModeForm name="注册" onSubmit={props.onRegisterSubmit}>
        <TextField
          label="用户名"
          value={form.login}
          error={errorOf("register", "login")}
          autoComplete="username"
          onChange={change("login")}
        />
        <TextField
          label="邮箱"
          value={form.email}
          error={errorOf("register", "email")}
          inputMode="email"
          autoComplete="email"
          onChange={change("email")}
        />
        <div className="two-col">
          <TextField
            label="密码"
            type="password"
            value={form.pass}
            error={errorOf("register", "pass")}
            autoComplete="new-password"
            onChange={change("pass")}
          />
          <TextField
            label="确认密码"
            type="password"
            value={form.pass2}
            error={errorOf("register", "pass2")}
            autoComplete="new-password"
            onChange={change("pass2")}
          />
        </div>
        <div className={ruleError ? "check-field invalid" : "check-field"}>
          <label className="check-line">
            <input
              type="checkbox"
              checked={form.check_rule}
              aria-invalid={ruleError ? true : undefined}
              aria-describedby={ruleError ? ruleErrorId : undefined}
              onChange={(event) => {
                props.onRegisterFormChange({ ...form, check_rule: event.target.checked });
                onClearFieldError("register", "check_rule");
              }}
            />
            <span>同意服务规则</span>
          </label>
          {ruleError && (
            <strong className="field-error" id={ruleErrorId}>
              {ruleError}
            </strong>
          )}
        </div>
        {captcha("register", form.number, change("number"))}
        <SubmitButton working={isBusy} icon={<UserPlus size={18} />} label="注册" />
      </ModeForm>
    );
  }

  function lostPassFields() {
    const form = props.lostPassForm;
    const change = (field: keyof LostPassForm) => (value: string) => {
      props.onLostPassFormChange({ ...form, [field]: value });
      onClearFieldError("lostpass", field);
    };
    return (
      <ModeForm name="找回密码" onSubmit={props.onLostPasswordSubmit}>
        <TextField
          label="邮箱"
          value={form.email}
          error={errorOf("lostpass", "email")}
          inputMode="email"
          autoComplete="email"
          onChange={change("email")}
        />
        {captcha("lostpass", form.number, change("number"))}
        <SubmitButton working={isBusy} icon={<Mail size={18} />} label="发送找回邮件" />
      </ModeForm>
    );
  }

  return (
    <main className="auth-page">
      <section className={checking ? "auth-shell is-checking" : "auth-shell"} aria-label="登录注册">
        <aside className="auth-panel">
          <div className="auth-brand">
            Korvel <b>账户入口</b>
          </div>
          <div className="auth-copy">
            <h1>登录或注册，继续使用Korvel。</h1>
            <p>查看订单、发起兑换，并管理你的账户资料。</p>
          </div>
          <div
            className={pending ? "auth-status neutral" : props.authMessageFailed ? "auth-status failed" : "auth-status guest"}
            role={props.authMessageFailed ? "alert" : "status"}
          >
            {pending ? (
              <LoaderCircle size={18} className="spin" />
            ) : props.authMessageFailed ? (
              <TriangleAlert size={18} />
            ) : (
              <ShieldCheck size={18} />
            )}
            <span>{authMessage}</span>
          </div>
          {props.onOpenCustomerService && (
            <button type="button" className="support-button" onClick={props.onOpenCustomerService}>
              <Headphones size={17} aria-hidden="true" />
              在线客服
            </button>
          )}
        </aside>
        <section className="auth-form-card" aria-disabled={checking || undefined} aria-busy={isBusy || undefined}>
          <NoticeBanner notice={props.notice} onDismiss={props.onDismissNotice} />
          <fieldset className="auth-form-fields" disabled={locked}>
            <div className="segmented auth-segmented">
              {authModes.map(({ mode, label }) => (
                <button
                  key={mode}
                  type="button"
                  className={mode === authMode ? "active" : undefined}
                  onClick={() => props.onModeChange(mode)}
                >
                  {label}
                </button>
              ))}
            </div>
            {authMode === "login" && loginFields()}
            {authMode === "register" && registerFields()}
            {authMode === "lostpass" && lostPassFields()}
            {authMode === "register" && (
              <p className="auth-footnote">
                <CircleCheck size={15} />
                注册成功后，请使用新账号登录。
              </p>
            )}
          </fieldset>
        </section>
      </section>
    </main>
  );
}
