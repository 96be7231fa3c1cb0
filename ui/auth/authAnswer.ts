// What the service's answer to a sign-in form means for the form.
import { fieldKey } from "../core/messages";
import type { ActionAnswer, FieldErrors } from "../core/messages";
import { mapAuthFieldErrors, withoutKey } from "./authForms";
import type { AuthFormName } from "./authForms";
import { hasCaptchaFields } from "./captchaStatus";

export type SubmitOutcome =
  /** `newCaptcha`: the answer brought a new captcha, so the typed answer belonged to the old one. */
  | { kind: "fieldErrors"; errors: FieldErrors; refused: boolean; newCaptcha: boolean }
  | { kind: "refused"; newCaptcha: boolean }
  | { kind: "accepted" };

export function submitOutcome(answer: ActionAnswer, form: AuthFormName): SubmitOutcome {
  const errors = mapAuthFieldErrors(answer, form);
  const refused = answer.status === "error";
  const newCaptcha = hasCaptchaFields(answer);
  if (Object.keys(errors).length > 0) return { kind: "fieldErrors", errors, refused, newCaptcha };
  if (refused) return { kind: "refused", newCaptcha };
  return { kind: "accepted" };
}

/** The field errors to show: a complaint about the old captcha's answer goes with the old captcha. */
export function errorsAfterAnswer(form: AuthFormName, errors: FieldErrors, newCaptcha: boolean): FieldErrors {
  return newCaptcha ? withoutKey(errors, fieldKey(form, "number")) : errors;
}
