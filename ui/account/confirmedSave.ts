// The second press of a save that affects access: send the form, show the answer's field
// errors, and tell the caller whether the service took it.
import { callAction } from "../core/actionClient";
import type { FormRecord } from "../core/actionClient";
import { mapFieldErrors, statusTextOr } from "../core/messages";
import type { ActionAnswer, FieldErrors } from "../core/messages";
import { getSiteSession } from "../core/siteSession";
import type { RunAction, ShowNotice } from "./accountTypes";

export interface ConfirmedSave {
  runAction: RunAction;
  showNotice: ShowNotice;
  action: string;
  body: FormRecord;
  successText: string;
  fields: readonly string[];
  aliases: Record<string, string>;
  fieldErrorText: string;
  setErrors: (errors: FieldErrors) => void;
}

/** True when the service accepted the save; otherwise the dialog stays open. */
export async function sendConfirmedSave(save: ConfirmedSave): Promise<boolean> {
  const answer = await save.runAction(
    async () => callAction<ActionAnswer>(await getSiteSession(), save.action, { method: "POST", body: save.body }),
    save.successText,
    save.action,
  );
  if (!answer) return false;
  const errors = mapFieldErrors(answer, save.fields, save.aliases);
  if (Object.keys(errors).length) {
    save.setErrors(errors);
    save.showNotice({ tone: "error", text: statusTextOr(answer, save.fieldErrorText), origin: save.action });
    return false;
  }
  return answer.status !== "error";
}
