// One hook per sign-in form: its record, its submit and what a new captcha or sign-out clears.
import { useCallback } from "react";
import type { Dispatch, RefObject, SetStateAction } from "react";
import type { AuthState } from "../core/authMarkers";
import { clearGuestMarker } from "../core/authMarkers";
import { failureNotice, fieldKey, statusTextOr } from "../core/messages";
import type { FieldErrors } from "../core/messages";
import type { Notice } from "../core/notice";
import { ensureReferralSession } from "../core/siteSession";
import { errorsAfterAnswer, submitOutcome } from "./authAnswer";
import {
  initialLoginForm,
  initialLostPassForm,
  initialRegisterForm,
  validateLoginForm,
  validateLostPassForm,
  validateRegisterForm,
} from "./authForms";
import type { AuthMode, LoginForm, LostPassForm, RegisterForm } from "./authForms";
import { requestLogin, requestLostPassword, requestRegister } from "./authRequests";
import type { Captcha } from "./useCaptcha";
import { useStateRef } from "./useStateRef";

/** What the rest of the page lends the sign-in forms. */
export interface AuthFormHost {
  setIsBusy: (busy: boolean) => void;
  showNotice: (notice: Notice) => void;
  clearNotice: () => void;
  /** The account-page sync; true when it found a signed-in user (it then set the state itself). */
  syncAuthenticatedAccount: () => Promise<boolean>;
  continuePendingAuthAction: () => void;
  bumpAuthRevision: () => void;
}

export interface AuthFormContext {
  hostRef: RefObject<AuthFormHost>;
  applyCaptchaResponse: Captcha["applyCaptchaResponse"];
  setAuthErrors: Dispatch<SetStateAction<FieldErrors>>;
  setAuthState: Dispatch<SetStateAction<AuthState>>;
  setAuthMessage: Dispatch<SetStateAction<string>>;
  /** The auth message of a failed sign-in. */
  setAuthFailure: (text: string) => void;
}

/** Shows the errors of the client-side check and says whether the form may be sent. */
function passesCheck(
  { hostRef, setAuthErrors }: Pick<AuthFormContext, "hostRef" | "setAuthErrors">,
  errors: FieldErrors,
  complaint: string,
): boolean {
  setAuthErrors(errors);
  if (Object.keys(errors).length === 0) return true;
  hostRef.current.showNotice({ tone: "error", text: complaint });
  return false;
}

export function useLoginForm(context: AuthFormContext) {
  const [loginForm, setLoginForm, loginFormRef] = useStateRef<LoginForm>(initialLoginForm);
  const { hostRef, applyCaptchaResponse, setAuthErrors, setAuthState, setAuthMessage, setAuthFailure } = context;

  const handleLoginSubmit = useCallback(async () => {
    const { setIsBusy, showNotice, clearNotice, bumpAuthRevision } = hostRef.current;
    const form = loginFormRef.current;
    if (!passesCheck({ hostRef, setAuthErrors }, validateLoginForm(form), "请先修正登录表单高亮字段。")) return;
    setIsBusy(true);
    clearNotice();
    clearGuestMarker();
    bumpAuthRevision();
    try {
      const answer = await requestLogin(form);
      applyCaptchaResponse(answer);
      const outcome = submitOutcome(answer, "login");
      if (outcome.kind !== "accepted") {
        if (outcome.newCaptcha) setLoginForm((current) => ({ ...current, number: "" }));
        if (outcome.kind === "fieldErrors") setAuthErrors(errorsAfterAnswer("login", outcome.errors, outcome.newCaptcha));
        // The status line beside the form says it once; a banner would repeat it.
        setAuthState("guest");
        setAuthFailure(statusTextOr(answer, "登录失败，请检查账号或验证码。"));
        return;
      }
      setLoginForm((current) => ({ ...current, pass: "", user_pin: "", number: "" }));
      setAuthErrors({});
      // Said on the sign-in page while the account is confirmed; the opened application is the
      // outcome, so no banner follows the user into it.
      setAuthMessage(statusTextOr(answer, "登录成功，正在确认账户…"));
      if (await hostRef.current.syncAuthenticatedAccount()) hostRef.current.continuePendingAuthAction();
    } catch (error) {
      // The banner carries the host's text behind a short line; the status line stays as it was.
      setAuthState("guest");
      showNotice(failureNotice(error));
    } finally {
      setIsBusy(false);
    }
  }, [hostRef, applyCaptchaResponse, loginFormRef, setAuthErrors, setAuthFailure, setAuthMessage, setAuthState, setLoginForm]);

  const forgetLoginSecrets = useCallback(() => setLoginForm((form) => ({ ...form, pass: "", user_pin: "", number: "" })), [setLoginForm]);
  return { loginForm, setLoginForm, handleLoginSubmit, forgetLoginSecrets };
}

export interface RegisterFormContext extends AuthFormContext {
  captcha: Pick<Captcha, "dropCaptcha" | "handleRefreshCaptcha" | "captchaAutoRefreshKeyRef">;
  setAuthMode: Dispatch<SetStateAction<AuthMode>>;
}

export function useRegisterForm(context: RegisterFormContext) {
  const [registerForm, setRegisterForm, registerFormRef] = useStateRef<RegisterForm>(initialRegisterForm);
  const { hostRef, applyCaptchaResponse, setAuthErrors, setAuthState, setAuthMessage, setAuthMode } = context;
  const { dropCaptcha, handleRefreshCaptcha, captchaAutoRefreshKeyRef } = context.captcha;

  // The referral visit was begun again: the shown captcha and its typed answer belonged to the old one.
  const dropCaptchaForReferralReset = useCallback(() => {
    dropCaptcha({ kind: "referralReset" });
    setRegisterForm((form) => ({ ...form, number: "" }));
  }, [dropCaptcha, setRegisterForm]);

  const handleRegisterSubmit = useCallback(async () => {
    const { setIsBusy, showNotice, clearNotice } = hostRef.current;
    const form = registerFormRef.current;
    if (!passesCheck({ hostRef, setAuthErrors }, validateRegisterForm(form), "请先修正注册表单高亮字段。")) return;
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
          [fieldKey("register", "number")]: "验证码已失效，请刷新后重新提交。",
        }));
        await handleRefreshCaptcha();
        return;
      }
      const answer = await requestRegister(form);
      applyCaptchaResponse(answer);
      const outcome = submitOutcome(answer, "register");
      if (outcome.kind !== "accepted") {
        if (outcome.newCaptcha) setRegisterForm((current) => ({ ...current, number: "" }));
        if (outcome.kind === "fieldErrors") setAuthErrors(errorsAfterAnswer("register", outcome.errors, outcome.newCaptcha));
        showNotice({ tone: "error", text: statusTextOr(answer, outcome.kind === "fieldErrors" ? "请检查注册字段。" : "注册失败") });
        return;
      }
      setRegisterForm((current) => ({ ...current, pass: "", pass2: "", number: "" }));
      setAuthErrors({});
      setAuthMode("login");
      setAuthState("guest");
      // One outcome, in the status line that stays with the sign-in form it leads to.
      setAuthMessage(statusTextOr(answer, "注册请求已提交，请使用账号登录。"));
    } catch (error) {
      showNotice(failureNotice(error));
    } finally {
      setIsBusy(false);
    }
  }, [
    hostRef,
    applyCaptchaResponse,
    captchaAutoRefreshKeyRef,
    dropCaptchaForReferralReset,
    handleRefreshCaptcha,
    registerFormRef,
    setAuthErrors,
    setAuthMessage,
    setAuthMode,
    setAuthState,
    setRegisterForm,
  ]);

  const forgetRegisterSecrets = useCallback(
    () => setRegisterForm((form) => ({ ...form, pass: "", pass2: "", number: "" })),
    [setRegisterForm],
  );
  return { registerForm, setRegisterForm, handleRegisterSubmit, dropCaptchaForReferralReset, forgetRegisterSecrets };
}

export function useLostPassForm(context: AuthFormContext) {
  const [lostPassForm, setLostPassForm, lostPassFormRef] = useStateRef<LostPassForm>(initialLostPassForm);
  const { hostRef, applyCaptchaResponse, setAuthErrors } = context;

  const handleLostPasswordSubmit = useCallback(async () => {
    const { setIsBusy, showNotice, clearNotice } = hostRef.current;
    const form = lostPassFormRef.current;
    if (!passesCheck({ hostRef, setAuthErrors }, validateLostPassForm(form), "请先修正找回密码表单高亮字段。")) return;
    setIsBusy(true);
    clearNotice();
    try {
      const answer = await requestLostPassword(form);
      applyCaptchaResponse(answer);
      const outcome = submitOutcome(answer, "lostpass");
      const refused = outcome.kind === "refused" || (outcome.kind === "fieldErrors" && outcome.refused);
      showNotice({ tone: refused ? "error" : "success", text: statusTextOr(answer, "请检查邮箱中的重置链接") });
      // Field errors of an answer that was not a refusal are shown as they came.
      const newCaptcha = outcome.kind !== "accepted" && refused && outcome.newCaptcha;
      if (newCaptcha) setLostPassForm((current) => ({ ...current, number: "" }));
      if (outcome.kind === "fieldErrors") setAuthErrors(errorsAfterAnswer("lostpass", outcome.errors, newCaptcha));
      else if (!refused) {
        setLostPassForm((current) => ({ ...current, number: "" }));
        setAuthErrors({});
      }
    } catch (error) {
      showNotice(failureNotice(error));
    } finally {
      setIsBusy(false);
    }
  }, [hostRef, applyCaptchaResponse, lostPassFormRef, setAuthErrors, setLostPassForm]);

  const forgetLostPassSecrets = useCallback(() => setLostPassForm((form) => ({ ...form, number: "" })), [setLostPassForm]);
  return { lostPassForm, setLostPassForm, handleLostPasswordSubmit, forgetLostPassSecrets };
}
