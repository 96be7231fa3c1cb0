// The service calls of the sign-in forms.
import { actionPath, callAction } from "../core/actionClient";
import { backendRequest } from "../core/bridge";
import type { ActionAnswer } from "../core/messages";
import { ensureReferralSession, getSiteSession } from "../core/siteSession";
import type { SiteSession } from "../core/siteSession";
import { referralId, serviceOrigin } from "../core/siteUrl";
import type { LoginForm, LostPassForm, RegisterForm } from "./authForms";

export async function requestCaptchaReload(): Promise<ActionAnswer> {
  return callAction<ActionAnswer>(await getSiteSession(), "captcha_reload", { body: { have: "reload" } });
}

export async function requestLogin(form: LoginForm): Promise<ActionAnswer> {
  return callAction<ActionAnswer>(await getSiteSession(), "loginform", {
    body: {
      logmail: form.logmail,
      pass: form.pass,
      user_pin: form.user_pin,
      number: form.number,
      submit: "Sign in",
    },
  });
}

export async function requestRegister(form: RegisterForm): Promise<ActionAnswer> {
  const { session } = await ensureReferralSession({ mode: "guest-only", isAuthenticated: false });
  return callAction<ActionAnswer>(session, "registerform", {
    body: {
      login: form.login,
      email: form.email,
      pass: form.pass,
      pass2: form.pass2,
      number: form.number,
      check_rule: form.check_rule,
      rid: referralId,
      submit: "Sign up",
    },
  });
}

export async function requestLostPassword(form: LostPassForm): Promise<ActionAnswer> {
  return callAction<ActionAnswer>(await getSiteSession(), "lostpass1", {
    body: { email: form.email, number: form.number, submit: "Send" },
  });
}

// The answer is not inspected: the host drops its cookie session once it has read it.
export async function requestLogout(session: SiteSession): Promise<void> {
  const url = actionPath("logout", {
    meth: "get",
    yid: session.yid ?? "",
    ynd: session.ynd,
    lang: session.lang,
    return_url: new URL("/zh/", serviceOrigin).toString(),
  });
  await backendRequest({ method: "GET", url });
}
