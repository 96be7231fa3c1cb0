import { fireEvent, render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it, vi } from "vitest";
import { AuthPage } from "./AuthPage";
import type { AuthPageProps } from "./AuthPage";
import { initialLoginForm, initialLostPassForm, initialRegisterForm } from "./authForms";

function props(overrides: Partial<AuthPageProps> = {}): AuthPageProps {
  return {
    authMode: "login",
    authState: "guest",
    authMessage: "欢迎使用Korvel，请登录或注册。",
    isBusy: false,
    loginForm: initialLoginForm,
    registerForm: initialRegisterForm,
    lostPassForm: initialLostPassForm,
    authErrors: {},
    notice: null,
    onDismissNotice: vi.fn(),
    captchaImages: {},
    captchaState: "待刷新",
    isCaptchaLoading: false,
    onModeChange: vi.fn(),
    onLoginFormChange: vi.fn(),
    onRegisterFormChange: vi.fn(),
    onLostPassFormChange: vi.fn(),
    onClearFieldError: vi.fn(),
    onRefreshCaptcha: vi.fn(),
    onCaptchaImageLoad: vi.fn(),
    onCaptchaImageError: vi.fn(),
    onLoginSubmit: vi.fn(),
    onRegisterSubmit: vi.fn(),
    onLostPasswordSubmit: vi.fn(),
    ...overrides,
  };
}

// The input of the field whose caption is exactly the label.
function input(label: string): HTMLInputElement {
  const caption = screen.getAllByText(label, { selector: "label > span" })[0];
  return caption.parentElement!.querySelector("input")!;
}
const modeButton = (label: string) =>
  within(document.querySelector<HTMLElement>(".auth-segmented")!).getByRole("button", { name: label }) as HTMLButtonElement;
const submitButton = () => document.querySelector<HTMLButtonElement>("button.primary-action")!;

describe("AuthPage", () => {
  it("shows errors under fields and clears one as soon as the user types", () => {
    const p = props({ authErrors: { "login.pass": "请填写密码。" } });
    const { container } = render(<AuthPage {...p} />);
    expect(input("密码").classList.contains("input-error")).toBe(true);
    expect(container.querySelector("strong.field-error")?.textContent).toBe("请填写密码。");
    fireEvent.change(input("密码"), { target: { value: "x" } });
    expect(p.onLoginFormChange).toHaveBeenCalledWith({ ...initialLoginForm, pass: "x" });
    expect(p.onClearFieldError).toHaveBeenCalledWith("login", "pass");
  });

  it.each<[string, Partial<AuthPageProps>, boolean]>([
    ["closed without a PIN", {}, false],
    ["open with a stored PIN", { loginForm: { ...initialLoginForm, user_pin: "1234" } }, true],
    ["open with a PIN error", { authErrors: { "login.user_pin": "PIN 错误" } }, true],
  ])("advanced section %s", (_name, overrides, open) => {
    const { container } = render(<AuthPage {...props(overrides)} />);
    expect((container.querySelector("details.auth-advanced") as HTMLDetailsElement).open).toBe(open);
  });

  it.each<[string, Partial<AuthPageProps>, string, string]>([
    ["a guest", {}, "guest", "lucide-shield-check"],
    ["a failed sign-in", { authMessageFailed: true, authMessage: "网络连接失败，请检查网络后重试。" }, "failed", "lucide-triangle-alert"],
    ["a check in progress", { authState: "unknown" }, "neutral", "lucide-loader-circle"],
  ])("the status line of %s", (_name, overrides, tone, icon) => {
    const { container } = render(<AuthPage {...props(overrides)} />);
    const status = container.querySelector(".auth-status")!;
    expect(status.classList.contains(tone)).toBe(true);
    expect(status.querySelector("svg")?.getAttribute("class")).toContain(icon);
  });

  it("locks every control while the sign-in state is checked", () => {
    const { container } = render(<AuthPage {...props({ authState: "unknown" })} />);
    expect(container.querySelector(".auth-shell")?.classList.contains("is-checking")).toBe(true);
    expect(container.querySelector(".auth-status")?.classList.contains("neutral")).toBe(true);
    expect((container.querySelector("fieldset.auth-form-fields") as HTMLFieldSetElement).disabled).toBe(true);
    const controls = [...container.querySelectorAll(".auth-form-card button, .auth-form-card input")];
    expect(controls.length).toBeGreaterThan(6);
    expect(controls.filter((control) => !control.matches(":disabled"))).toEqual([]);
  });

  it("switches modes and marks the current one", () => {
    const p = props({ authMode: "register" });
    render(<AuthPage {...p} />);
    expect(modeButton("注册").classList.contains("active")).toBe(true);
    expect(modeButton("登录").classList.contains("active")).toBe(false);
    fireEvent.click(modeButton("找回"));
    expect(p.onModeChange).toHaveBeenCalledWith("lostpass");
  });

  it("registration: the first password clears both errors; the rules box passes its state", () => {
    const p = props({
      authMode: "register",
      authErrors: { "register.check_rule": "请先同意服务规则。" },
      registerForm: { ...initialRegisterForm, check_rule: false },
    });
    const { container } = render(<AuthPage {...p} />);
    expect(container.querySelector(".check-field")?.classList.contains("invalid")).toBe(true);
    fireEvent.change(input("密码"), { target: { value: "a" } });
    expect(p.onClearFieldError).toHaveBeenCalledWith("register", "pass");
    expect(p.onClearFieldError).toHaveBeenCalledWith("register", "pass2");
    fireEvent.click(screen.getByRole("checkbox"));
    expect(p.onRegisterFormChange).toHaveBeenLastCalledWith({ ...initialRegisterForm, check_rule: true });
    expect(container.querySelector(".auth-footnote")?.textContent).toBe("注册成功后，请使用新账号登录。");
  });

  it("the captcha answer goes to the current form and clears its error", () => {
    const p = props({ authMode: "lostpass", authErrors: { "lostpass.number": "请填写验证码。" } });
    const { container } = render(<AuthPage {...p} />);
    expect(container.querySelector(".captcha-panel .field-error")?.textContent).toBe("请填写验证码。");
    fireEvent.change(screen.getByLabelText("验证码答案"), { target: { value: "12" } });
    expect(p.onLostPassFormChange).toHaveBeenCalledWith({ ...initialLostPassForm, number: "12" });
    expect(p.onClearFieldError).toHaveBeenCalledWith("lostpass", "number");
  });

  it("locks the whole form while a submit runs", () => {
    const { container } = render(<AuthPage {...props({ isBusy: true })} />);
    expect(submitButton().disabled).toBe(true);
    expect(submitButton().textContent).toBe("登录");
    const controls = [...container.querySelectorAll(".auth-form-card fieldset button, .auth-form-card fieldset input")];
    expect(controls.length).toBeGreaterThan(6);
    expect(controls.filter((control) => !control.matches(":disabled"))).toEqual([]);
    // Busy is not the checking state: the card is not greyed out.
    expect(container.querySelector(".auth-shell")?.classList.contains("is-checking")).toBe(false);
  });

  it.each<[string, Partial<AuthPageProps>, string, keyof AuthPageProps]>([
    ["login", {}, "账号或邮箱", "onLoginSubmit"],
    ["register", { authMode: "register" }, "用户名", "onRegisterSubmit"],
    ["lostpass", { authMode: "lostpass" }, "邮箱", "onLostPasswordSubmit"],
  ])("Enter in a %s field submits that form once", async (_mode, overrides, label, handler) => {
    const p = props(overrides);
    render(<AuthPage {...p} />);
    expect(submitButton().type).toBe("submit");
    const others = [...document.querySelectorAll<HTMLButtonElement>("button:not(.primary-action)")];
    expect(others.filter((button) => button.type !== "button")).toEqual([]);
    await userEvent.type(input(label), "x{Enter}");
    expect(p[handler]).toHaveBeenCalledTimes(1);
    for (const other of ["onLoginSubmit", "onRegisterSubmit", "onLostPasswordSubmit"] as const) {
      if (other !== handler) expect(p[other]).not.toHaveBeenCalled();
    }
  });

  it("links field errors to their inputs without reading them as part of the label", () => {
    render(
      <AuthPage {...props({ authErrors: { "login.logmail": "请填写账号或邮箱。", "login.number": "验证码错误" }, authState: "guest" })} />,
    );
    const account = screen.getByRole("textbox", { name: "账号或邮箱" });
    expect(account.getAttribute("aria-invalid")).toBe("true");
    expect(document.getElementById(account.getAttribute("aria-describedby")!)?.textContent).toBe("请填写账号或邮箱。");
    const answer = screen.getByRole("textbox", { name: "验证码答案" });
    expect(document.getElementById(answer.getAttribute("aria-describedby")!)?.textContent).toBe("验证码错误");
    const password = input("密码");
    expect(password.hasAttribute("aria-invalid")).toBe(false);
    expect(password.hasAttribute("aria-describedby")).toBe(false);
  });

  it.each<[string, "success" | "error" | "info", string]>([
    ["success", "success", "lucide-circle-check"],
    ["error", "error", "lucide-triangle-alert"],
    ["info", "info", "lucide-info"],
  ])("shows a %s notice with its own icon and lets the user dismiss it", (_name, tone, icon) => {
    const p = props({ notice: { tone, text: "已退出登录。" } });
    const { container } = render(<AuthPage {...p} />);
    const notice = container.querySelector(`.auth-form-card .notice.${tone}`)!;
    expect(notice.textContent).toBe("已退出登录。");
    expect(notice.querySelector("svg")?.classList.contains(icon)).toBe(true);
    fireEvent.click(within(notice as HTMLElement).getByRole("button", { name: "关闭提示" }));
    expect(p.onDismissNotice).toHaveBeenCalled();
  });

  it("keeps a transport failure's technical text behind a details line", () => {
    const detail = "Backend request failed for https://x/logout: Connection reset by peer";
    const { container } = render(<AuthPage {...props({ notice: { tone: "info", text: "网络连接失败，请检查网络后重试。", detail } })} />);
    const details = container.querySelector<HTMLDetailsElement>(".notice details")!;
    expect(details.open).toBe(false);
    expect(details.querySelector("summary")?.textContent).toBe("详细信息");
    expect(details.querySelector("code")?.textContent).toBe(detail);
  });

  it("renders the service's message as text", () => {
    const { container } = render(<AuthPage {...props({ authMessage: "<img src=x onerror=alert(1)>" })} />);
    expect(container.querySelector(".auth-status img")).toBeNull();
    expect(container.querySelector(".auth-status")?.textContent).toContain("<img src=x onerror=alert(1)>");
  });
});
