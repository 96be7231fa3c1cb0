// The one controller of signing in: auth state, the start-up check and sign-out, composed with
// the shared captcha and one hook per form.
import { useCallback, useEffect, useRef, useState } from "react";
import type { Dispatch, RefObject, SetStateAction } from "react";
import { hasAuthenticatedMarker, hasGuestMarker, markGuestSession } from "../core/authMarkers";
import type { AuthState } from "../core/authMarkers";
import { backendSessionState, isHostAvailable } from "../core/bridge";
import type { CaptchaImages, CaptchaSide } from "../core/captcha";
import { errorDetail, errorMessage, failureNotice, fieldKey } from "../core/messages";
import type { FieldErrors } from "../core/messages";
import { bootstrapSiteSession, clearSiteSession, currentSiteSession, ensureReferralSession } from "../core/siteSession";
import { withoutKey } from "./authForms";
import type { AuthFormName, AuthMode, LoginForm, LostPassForm, RegisterForm } from "./authForms";
import { requestLogout } from "./authRequests";
import { useCaptcha } from "./useCaptcha";
import { useLoginForm, useLostPassForm, useRegisterForm } from "./useAuthForms";
import type { AuthFormHost } from "./useAuthForms";
import { useMountedRef, useStateRef } from "./useStateRef";

export interface AuthControllerOptions extends AuthFormHost {
  resetRuntimeState: () => void;
}

export interface AuthController {
  authMode: AuthMode;
  authState: AuthState;
  authMessage: string;
  /** The message tells of a failed sign-in or session start. */
  authMessageFailed: boolean;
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
  /** Another form that loaded the shared captcha says so in its own words. */
  setCaptchaState: (text: string) => void;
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

function initialAuthState(): AuthState {
  return isHostAvailable() && !hasGuestMarker() ? "unknown" : "guest";
}

function initialAuthMessage(): string {
  if (hasGuestMarker()) return welcomeMessage;
  if (hasAuthenticatedMarker()) return checkingMessage;
  return "正在检查本地登录状态。";
}

export function useAuthController(options: AuthControllerOptions): AuthController {
  const optionsRef = useRef(options);
  optionsRef.current = options;
  const mountedRef = useMountedRef();

  const [authMode, setAuthMode, authModeRef] = useStateRef<AuthMode>("login");
  const [authState, setAuthState, authStateRef] = useStateRef<AuthState>(initialAuthState);
  // A failed sign-in's message is drawn as a failure, never beside the guest's shield.
  const [authStatus, setAuthStatus] = useState(() => ({ text: initialAuthMessage(), failed: false }));
  const authMessage = authStatus.text;
  const setAuthMessage = useCallback<Dispatch<SetStateAction<string>>>(
    (next) => setAuthStatus((current) => ({ text: typeof next === "function" ? next(current.text) : next, failed: false })),
    [],
  );
  const setAuthFailure = useCallback((text: string) => setAuthStatus({ text, failed: true }), []);
  const [authErrors, setAuthErrors] = useState<FieldErrors>({});
  const registrationSeqRef = useRef(0);

  const captcha = useCaptcha({
    showNotice: options.showNotice,
    // The register form's captcha belongs to its referral visit: make sure of the visit first.
    beforeReload: async () => {
      if (authModeRef.current !== "register" || authStateRef.current === "authenticated") return;
      const { reset } = await ensureReferralSession({ mode: "guest-only", isAuthenticated: false });
      if (reset && mountedRef.current) register.dropCaptchaForReferralReset();
    },
  });
  const { applyCaptchaResponse, handleRefreshCaptcha, captchaImagesRef, isCaptchaLoadingRef, captchaAutoRefreshKeyRef } = captcha;
  const formContext = { hostRef: optionsRef, applyCaptchaResponse, setAuthErrors, setAuthState, setAuthMessage, setAuthFailure };
  const login = useLoginForm(formContext);
  const register = useRegisterForm({ ...formContext, captcha, setAuthMode });
  const lostPass = useLostPassForm(formContext);
  const { dropCaptchaForReferralReset } = register;

  const clearAuthFieldError = useCallback((form: AuthFormName, field: string) => {
    setAuthErrors((errors) => withoutKey(errors, fieldKey(form, field)));
  }, []);

  const { forgetLoginSecrets } = login;
  const { forgetRegisterSecrets } = register;
  const { forgetLostPassSecrets } = lostPass;
  const { dropCaptcha } = captcha;
  const resetAuthForms = useCallback(() => {
    forgetLoginSecrets();
    forgetRegisterSecrets();
    forgetLostPassSecrets();
    setAuthErrors({});
    dropCaptcha({ kind: "idle" });
    captchaAutoRefreshKeyRef.current = "";
  }, [forgetLoginSecrets, forgetRegisterSecrets, forgetLostPassSecrets, dropCaptcha, captchaAutoRefreshKeyRef]);

  const restoreAuthOnStart = useCallback(async () => {
    const { showNotice } = optionsRef.current;
    if (!isHostAvailable()) {
      setAuthState("guest");
      setAuthMessage(previewMessage);
      return;
    }
    try {
      const { hasCookies, notice } = await backendSessionState();
      if (notice !== undefined) showNotice({ tone: "error", text: notice });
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
      setAuthFailure("会话初始化失败，请稍后重试。");
    }
  }, [setAuthState, setAuthMessage, setAuthFailure, mountedRef]);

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
      setAuthMessage("已退出登录，可随时重新登录。");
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
  }, [resetAuthForms, setAuthState, setAuthMessage]);

  const { setCaptchaStatus } = captcha;
  const setCaptchaState = useCallback((text: string) => setCaptchaStatus({ kind: "reported", text }), [setCaptchaStatus]);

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
    captcha.captchaImages.left,
    captcha.captchaImages.right,
    captcha.isCaptchaLoading,
    captchaImagesRef,
    isCaptchaLoadingRef,
    captchaAutoRefreshKeyRef,
    mountedRef,
    dropCaptchaForReferralReset,
    handleRefreshCaptcha,
  ]);

  return {
    authMode,
    authState,
    authMessage,
    authMessageFailed: authStatus.failed,
    loginForm: login.loginForm,
    registerForm: register.registerForm,
    lostPassForm: lostPass.lostPassForm,
    authErrors,
    captchaImages: captcha.captchaImages,
    captchaState: captcha.captchaState,
    isCaptchaLoading: captcha.isCaptchaLoading,
    captchaAutoRefreshKeyRef,
    setAuthMode,
    setAuthState,
    setAuthMessage,
    setLoginForm: login.setLoginForm,
    setRegisterForm: register.setRegisterForm,
    setLostPassForm: lostPass.setLostPassForm,
    setAuthErrors,
    setCaptchaImages: captcha.setCaptchaImages,
    setCaptchaState,
    applyCaptchaResponse,
    clearAuthFieldError,
    handleRefreshCaptcha,
    handleCaptchaImageLoad: captcha.handleCaptchaImageLoad,
    handleCaptchaImageError: captcha.handleCaptchaImageError,
    handleLoginSubmit: login.handleLoginSubmit,
    handleRegisterSubmit: register.handleRegisterSubmit,
    handleLostPasswordSubmit: lostPass.handleLostPasswordSubmit,
    handleLogoutSubmit,
    restoreAuthOnStart,
  };
}
