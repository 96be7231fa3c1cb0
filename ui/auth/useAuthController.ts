// The one controller of signing in: auth state, the three forms, the shared captcha, the
// start-up check and sign-out.
import { useCallback, useEffect, useRef, useState } from "react";
import type { Dispatch, RefObject, SetStateAction } from "react";
import {
  clearGuestMarker,
  hasAuthenticatedMarker,
  hasGuestMarker,
  markGuestSession,
} from "../core/authMarkers";
import type { AuthState } from "../core/authMarkers";
import { BackendUnavailableError, backendSessionState, isHostAvailable } from "../core/bridge";
import type { CaptchaImages, CaptchaSide } from "../core/captcha";
import { errorDetail, errorMessage, failureNotice, fieldKey, statusTextOr } from "../core/messages";
import type { FieldErrors } from "../core/messages";
import type { Notice } from "../core/notice";
import {
  bootstrapSiteSession,
  clearSiteSession,
  currentSiteSession,
  ensureReferralSession,
} from "../core/siteSession";
import { tryNormalizeSiteUrl } from "../core/siteUrl";
import {
  initialLoginForm,
  initialLostPassForm,
  initialRegisterForm,
  mapAuthFieldErrors,
  validateLoginForm,
  validateLostPassForm,
  validateRegisterForm,
  withoutKey,
} from "./authForms";
import type { AuthFormName, AuthMode, LoginForm, LostPassForm, RegisterForm } from "./authForms";
import {
  requestCaptchaReload,
  requestLogin,
  requestLogout,
  requestLostPassword,
  requestRegister,
} from "./authRequests";


export interface AuthControllerOptions {
  setIsBusy: (busy: boolean) => void;
  showNotice: (notice: Notice) => void;
  clearNotice: () => void;
  /** The account-page sync; true when it found a signed-in user (it then set the state itself). */
  syncAuthenticatedAccount: () => Promise<boolean>;
  continuePendingAuthAction: () => void;
  resetRuntimeState: () => void;
  bumpAuthRevision: () => void;
}

export interface AuthController {
  authMode: AuthMode;
  authState: AuthState;
  authMessage: string;
  loginForm: LoginForm;
  registerForm: RegisterForm;
  lostPassForm: LostPassForm;
  authErrors: FieldErrors;
  captchaImages: CaptchaImages;
  captchaState: string;
  isCaptchaLoading: boolean;
  captchaAutoRefreshKeyRef: RefObject<string>;
  setAuthMode: Dispatch<SetStateAction<AuthMode>>;
  setAuthState: Dispatch<SetStateAction<AuthState>>;
  setAuthMessage: Dispatch<SetStateAction<string>>;
  setLoginForm: Dispatch<SetStateAction<LoginForm>>;
  setRegisterForm: Dispatch<SetStateAction<RegisterForm>>;
  setLostPassForm: Dispatch<SetStateAction<LostPassForm>>;
  setAuthErrors: Dispatch<SetStateAction<FieldErrors>>;
  setCaptchaImages: Dispatch<SetStateAction<CaptchaImages>>;
  setCaptchaState: Dispatch<SetStateAction<string>>;
  applyCaptchaResponse: (answer: unknown) => void;
  clearAuthFieldError: (form: AuthFormName, field: string) => void;
  handleRefreshCaptcha: () => Promise<void>;
  handleCaptchaImageLoad: (side: CaptchaSide) => void;
  handleCaptchaImageError: () => void;
  handleLoginSubmit: () => Promise<void>;
  handleRegisterSubmit: () => Promise<void>;
  handleLostPasswordSubmit: () => Promise<void>;
  handleLogoutSubmit: () => Promise<void>;
  /** The start-up check; the root runs it once after mounting. */
  restoreAuthOnStart: () => Promise<void>;
}

export const welcomeMessage = "欢迎使用Korvel，请登录或注册。";
const checkingMessage = "正在确认登录状态，请稍候。";
export const previewMessage = "浏览器预览无法连接真实后端，请在桌面客户端中登录。";
const referralReadyState = "Referral session ready. Refresh captcha.";

function initialAuthState(): AuthState {
  return isHostAvailable() && !hasGuestMarker() ? "unknown" : "guest";
}

function initialAuthMessage(): string {
  if (hasGuestMarker()) return welcomeMessage;
  if (hasAuthenticatedMarker()) return checkingMessage;
  return "正在检查本地登录状态。";
}

function hasCaptchaFields(answer: unknown): answer is Record<string, unknown> {
  if (typeof answer !== "object" || answer === null) return false;
  const record = answer as Record<string, unknown>;
  return ["ncapt1", "ncapt2", "nsymb"].some((key) => record[key] != null && record[key] !== "");
}

// State whose latest value async handlers read before React re-renders.
function useStateRef<T>(initial: T | (() => T)): [T, Dispatch<SetStateAction<T>>, RefObject<T>] {
  const [value, setValue] = useState(initial);
  const ref = useRef(value);
  const set = useCallback<Dispatch<SetStateAction<T>>>((next) => {
    ref.current = typeof next === "function" ? (next as (previous: T) => T)(ref.current) : next;
    setValue(ref.current);
  }, []);
  return [value, set, ref];
}

export function useAuthController(options: AuthControllerOptions): AuthController {
  const optionsRef = useRef(options);
  optionsRef.current = options;

  const [authMode, setAuthMode, authModeRef] = useStateRef<AuthMode>("login");
  const [authState, setAuthState, authStateRef] = useStateRef<AuthState>(initialAuthState);
  const [authMessage, setAuthMessage] = useState<string>(initialAuthMessage);
  const [loginForm, setLoginForm, loginFormRef] = useStateRef<LoginForm>(initialLoginForm);
  const [registerForm, setRegisterForm, registerFormRef] = useStateRef<RegisterForm>(initialRegisterForm);
  const [lostPassForm, setLostPassForm, lostPassFormRef] = useStateRef<LostPassForm>(initialLostPassForm);
  const [authErrors, setAuthErrors] = useState<FieldErrors>({});
  const [captchaImages, setCaptchaImages, captchaImagesRef] = useStateRef<CaptchaImages>({});
  const [captchaState, setCaptchaState] = useState("待刷新");
  const [isCaptchaLoading, setIsCaptchaLoading, isCaptchaLoadingRef] = useStateRef(false);
  const captchaAutoRefreshKeyRef = useRef("");
  const loadedRef = useRef({ left: false, right: false });
  const refreshSeqRef = useRef(0);
  const registrationSeqRef = useRef(0);
  const mountedRef = useRef(true);

  useEffect(() => {
    mountedRef.current = true;
    return () => {
      mountedRef.current = false;
    };
  }, []);

  const applyCaptchaResponse = useCallback(
    (answer: unknown) => {
      if (!hasCaptchaFields(answer)) return;
      const left = tryNormalizeSiteUrl(answer.ncapt1);
      const right = tryNormalizeSiteUrl(answer.ncapt2);
      const symbol = typeof answer.nsymb === "string" ? answer.nsymb : undefined;
      loadedRef.current = { left: false, right: false };
      setCaptchaImages({ left, right, symbol });
      setCaptchaState(left || right ? "图片加载中" : "验证码地址异常");
    },
    [setCaptchaImages],
  );

  const dropCaptchaForReferralReset = useCallback(() => {
    setCaptchaImages({});
    setRegisterForm((form) => ({ ...form, number: "" }));
    setCaptchaState(referralReadyState);
  }, [setCaptchaImages, setRegisterForm]);

  const handleRefreshCaptcha = useCallback(async () => {
    const sequence = ++refreshSeqRef.current;
    const isNewest = () => sequence === refreshSeqRef.current && mountedRef.current;
    const hadImage = Boolean(captchaImagesRef.current.left || captchaImagesRef.current.right);
    setIsCaptchaLoading(true);
    setCaptchaState("刷新中");
    try {
      if (authModeRef.current === "register" && authStateRef.current !== "authenticated") {
        const { reset } = await ensureReferralSession({ mode: "guest-only", isAuthenticated: false });
        if (reset && mountedRef.current) dropCaptchaForReferralReset();
      }
      const answer = await requestCaptchaReload();
      if (!isNewest()) return;
      applyCaptchaResponse(answer);
      if (!hasCaptchaFields(answer)) setCaptchaState("已请求");
    } catch (error) {
      if (!isNewest()) return;
      if (error instanceof BackendUnavailableError) setCaptchaState("待刷新");
      else {
        if (!hadImage) setCaptchaState("刷新失败");
        // With the old images still shown the state text is hidden, so the notice says it.
        const notice = failureNotice(error);
        optionsRef.current.showNotice({ ...notice, text: `验证码刷新失败：${notice.text}` });
      }
    } finally {
      if (isNewest()) setIsCaptchaLoading(false);
    }
  }, [applyCaptchaResponse, dropCaptchaForReferralReset, setIsCaptchaLoading, captchaImagesRef, authModeRef, authStateRef]);

  const handleCaptchaImageLoad = useCallback(
    (side: CaptchaSide) => {
      loadedRef.current = { ...loadedRef.current, [side]: true };
      const images = captchaImagesRef.current;
      const present = (["left", "right"] as const).filter((key) => images[key]);
      if (present.length > 0 && present.every((key) => loadedRef.current[key])) setCaptchaState("已刷新");
    },
    [captchaImagesRef],
  );

  const handleCaptchaImageError = useCallback(() => setCaptchaState("图片加载失败"), []);

  // A refused submit whose answer brought a new captcha: the typed answer belonged to the old one.
  const dropAnsweredCaptcha = useCallback(
    (form: AuthFormName, answer: unknown, errors: FieldErrors): FieldErrors => {
      if (!hasCaptchaFields(answer)) return errors;
      if (form === "login") setLoginForm((current) => ({ ...current, number: "" }));
      else if (form === "register") setRegisterForm((current) => ({ ...current, number: "" }));
      else setLostPassForm((current) => ({ ...current, number: "" }));
      return withoutKey(errors, fieldKey(form, "number"));
    },
    [setLoginForm, setRegisterForm, setLostPassForm],
  );

  const clearAuthFieldError = useCallback((form: AuthFormName, field: string) => {
    setAuthErrors((errors) => withoutKey(errors, fieldKey(form, field)));
  }, []);

  const resetAuthForms = useCallback(() => {
    setLoginForm((form) => ({ ...form, pass: "", user_pin: "", number: "" }));
    setRegisterForm((form) => ({ ...form, pass: "", pass2: "", number: "" }));
    setLostPassForm((form) => ({ ...form, number: "" }));
    setAuthErrors({});
    setCaptchaImages({});
    setCaptchaState("待刷新");
    captchaAutoRefreshKeyRef.current = "";
  }, [setLoginForm, setRegisterForm, setLostPassForm, setCaptchaImages]);

  const restoreAuthOnStart = useCallback(async () => {
    const { showNotice } = optionsRef.current;
    if (!isHostAvailable()) {
      setAuthState("guest");
      setAuthMessage(previewMessage);
      return;
    }
    try {
      const { hasCookies } = await backendSessionState();
      if (!hasCookies) markGuestSession();
      if (!hasCookies || hasGuestMarker()) {
        setAuthState("guest");
        setAuthMessage(welcomeMessage);
        return;
      }
      setAuthState("unknown");
      setAuthMessage(checkingMessage);
      await bootstrapSiteSession();
      await optionsRef.current.syncAuthenticatedAccount();
    } catch (error) {
      if (!mountedRef.current) return;
      const detail = errorDetail(error);
      const text = error instanceof Error ? errorMessage(error) : "会话初始化失败";
      showNotice(detail === undefined ? { tone: "error", text } : { tone: "error", text, detail });
      setAuthState("guest");
      setAuthMessage("会话初始化失败，请稍后重试。");
    }
  }, [setAuthState]);

  const handleLoginSubmit = useCallback(async () => {
    const { setIsBusy, showNotice, clearNotice, bumpAuthRevision } = optionsRef.current;
    const form = loginFormRef.current;
    const errors = validateLoginForm(form);
    setAuthErrors(errors);
    if (Object.keys(errors).length > 0) {
      showNotice({ tone: "error", text: "请先修正登录表单高亮字段。" });
      return;
    }
    setIsBusy(true);
    clearNotice();
    clearGuestMarker();
    bumpAuthRevision();
    try {
      const answer = await requestLogin(form);
      applyCaptchaResponse(answer);
      const fieldErrors = mapAuthFieldErrors(answer, "login");
      if (Object.keys(fieldErrors).length > 0) {
        setAuthErrors(dropAnsweredCaptcha("login", answer, fieldErrors));
        setAuthState("guest");
        setAuthMessage(statusTextOr(answer, "登录失败，请检查账号或验证码。"));
        showNotice({ tone: "error", text: statusTextOr(answer, "请检查登录字段。") });
        return;
      }
      if (answer.status === "error") {
        dropAnsweredCaptcha("login", answer, {});
        setAuthState("guest");
        setAuthMessage(statusTextOr(answer, "登录失败，请检查账号或验证码。"));
        showNotice({ tone: "error", text: statusTextOr(answer, "登录失败") });
        return;
      }
      setLoginForm((current) => ({ ...current, pass: "", user_pin: "", number: "" }));
      setAuthErrors({});
      showNotice({ tone: "success", text: statusTextOr(answer, "登录成功") });
      if (await optionsRef.current.syncAuthenticatedAccount()) optionsRef.current.continuePendingAuthAction();
    } catch (error) {
      const notice = failureNotice(error);
      setAuthState("guest");
      setAuthMessage(notice.text);
      showNotice(notice);
    } finally {
      setIsBusy(false);
    }
  }, [applyCaptchaResponse, dropAnsweredCaptcha, loginFormRef, setAuthState, setLoginForm]);

  const handleRegisterSubmit = useCallback(async () => {
    const { setIsBusy, showNotice, clearNotice } = optionsRef.current;
    const form = registerFormRef.current;
    const errors = validateRegisterForm(form);
    setAuthErrors(errors);
    if (Object.keys(errors).length > 0) {
      showNotice({ tone: "error", text: "请先修正注册表单高亮字段。" });
      return;
    }
    setIsBusy(true);
    clearNotice();
    try {
      const { reset } = await ensureReferralSession({ mode: "guest-only", isAuthenticated: false });
      if (reset) {
        // The answered captcha belongs to the cookie session that was just replaced.
        dropCaptchaForReferralReset();
        captchaAutoRefreshKeyRef.current = "";
        setAuthErrors((current) => ({
          ...current,
          [fieldKey("register", "number")]: "Please refresh the captcha and submit again.",
        }));
        await handleRefreshCaptcha();
        return;
      }
      const answer = await requestRegister(form);
      applyCaptchaResponse(answer);
      const fieldErrors = mapAuthFieldErrors(answer, "register");
      if (Object.keys(fieldErrors).length > 0) {
        setAuthErrors(dropAnsweredCaptcha("register", answer, fieldErrors));
        showNotice({ tone: "error", text: statusTextOr(answer, "请检查注册字段。") });
        return;
      }
      if (answer.status === "error") {
        dropAnsweredCaptcha("register", answer, {});
        showNotice({ tone: "error", text: statusTextOr(answer, "注册失败") });
        return;
      }
      setRegisterForm((current) => ({ ...current, pass: "", pass2: "", number: "" }));
      setAuthErrors({});
      setAuthMode("login");
      setAuthState("guest");
      setAuthMessage("注册请求已提交，请使用账号登录。");
      showNotice({ tone: "success", text: statusTextOr(answer, "注册请求已提交，请按提示登录。") });
    } catch (error) {
      showNotice(failureNotice(error));
    } finally {
      setIsBusy(false);
    }
  }, [
    applyCaptchaResponse,
    dropAnsweredCaptcha,
    dropCaptchaForReferralReset,
    handleRefreshCaptcha,
    registerFormRef,
    setAuthMode,
    setAuthState,
    setRegisterForm,
  ]);

  const handleLostPasswordSubmit = useCallback(async () => {
    const { setIsBusy, showNotice, clearNotice } = optionsRef.current;
    const form = lostPassFormRef.current;
    const errors = validateLostPassForm(form);
    setAuthErrors(errors);
    if (Object.keys(errors).length > 0) {
      showNotice({ tone: "error", text: "请先修正找回密码表单高亮字段。" });
      return;
    }
    setIsBusy(true);
    clearNotice();
    try {
      const answer = await requestLostPassword(form);
      applyCaptchaResponse(answer);
      const refused = answer.status === "error";
      showNotice({ tone: refused ? "error" : "success", text: statusTextOr(answer, "请检查邮箱中的重置链接") });
      const fieldErrors = mapAuthFieldErrors(answer, "lostpass");
      if (Object.keys(fieldErrors).length > 0) {
        setAuthErrors(refused ? dropAnsweredCaptcha("lostpass", answer, fieldErrors) : fieldErrors);
        return;
      }
      if (refused) dropAnsweredCaptcha("lostpass", answer, {});
      if (!refused) {
        setLostPassForm((current) => ({ ...current, number: "" }));
        setAuthErrors({});
      }
    } catch (error) {
      showNotice(failureNotice(error));
    } finally {
      setIsBusy(false);
    }
  }, [applyCaptchaResponse, dropAnsweredCaptcha, lostPassFormRef, setLostPassForm]);

  const handleLogoutSubmit = useCallback(async () => {
    const { setIsBusy, showNotice, clearNotice, resetRuntimeState, bumpAuthRevision } = optionsRef.current;
    if (!isHostAvailable()) {
      markGuestSession();
      setAuthState("guest");
      setAuthMessage("已重置本地登录状态。");
      resetAuthForms();
      resetRuntimeState();
      showNotice({ tone: "info", text: "已重置本地登录状态。" });
      return;
    }
    bumpAuthRevision();
    setAuthState("loggingOut");
    setIsBusy(true);
    clearNotice();
    try {
      await requestLogout(currentSiteSession());
      clearSiteSession();
      markGuestSession();
      setAuthState("guest");
      setAuthMessage("已退出登录，Cookie 退出请求已发送。");
      resetAuthForms();
      optionsRef.current.resetRuntimeState();
      showNotice({ tone: "success", text: "已退出登录。" });
    } catch (error) {
      // Still signed in: the pill and the session card keep the account's name.
      setAuthState("authenticated");
      showNotice(failureNotice(error));
    } finally {
      setIsBusy(false);
    }
  }, [resetAuthForms, setAuthState]);

  // Registration preparation: only a visit that began with the referral pair records it, so
  // the register form makes sure of such a visit and loads a captcha that belongs to it.
  useEffect(() => {
    if (!isHostAvailable() || authMode !== "register" || authState === "authenticated") return;
    const sequence = ++registrationSeqRef.current;
    let superseded = false;
    ensureReferralSession({ mode: "guest-only", isAuthenticated: false }).then(
      ({ reset }) => {
        if (superseded || sequence !== registrationSeqRef.current || !mountedRef.current) return;
        const key = `register-referral:${authState}`;
        if (reset) dropCaptchaForReferralReset();
        const images = captchaImagesRef.current;
        const noImage = !images.left && !images.right;
        if (reset || (noImage && !isCaptchaLoadingRef.current && captchaAutoRefreshKeyRef.current !== key)) {
          captchaAutoRefreshKeyRef.current = key;
          void handleRefreshCaptcha();
        }
      },
      (error: unknown) => {
        if (superseded || sequence !== registrationSeqRef.current || !mountedRef.current) return;
        optionsRef.current.showNotice(failureNotice(error));
      },
    );
    return () => {
      superseded = true;
    };
  }, [
    authMode,
    authState,
    captchaImages.left,
    captchaImages.right,
    isCaptchaLoading,
    captchaImagesRef,
    isCaptchaLoadingRef,
    dropCaptchaForReferralReset,
    handleRefreshCaptcha,
  ]);

  return {
    authMode,
    authState,
    authMessage,
    loginForm,
    registerForm,
    lostPassForm,
    authErrors,
    captchaImages,
    captchaState,
    isCaptchaLoading,
    captchaAutoRefreshKeyRef,
    setAuthMode,
    setAuthState,
    setAuthMessage,
    setLoginForm,
    setRegisterForm,
    setLostPassForm,
    setAuthErrors,
    setCaptchaImages,
    setCaptchaState,
    applyCaptchaResponse,
    clearAuthFieldError,
    handleRefreshCaptcha,
    handleCaptchaImageLoad,
    handleCaptchaImageError,
    handleLoginSubmit,
    handleRegisterSubmit,
    handleLostPasswordSubmit,
    handleLogoutSubmit,
    restoreAuthOnStart,
  };
}
