// One action of any screen: busy flag, captcha update from the answer, one notice.
import { failureNotice, statusTextOr } from "../core/messages";
import type { ActionAnswer } from "../core/messages";
import type { Notice } from "../core/notice";

export interface RunActionDeps {
  setIsBusy: (busy: boolean) => void;
  showNotice: (notice: Notice) => void;
  clearNotice: () => void;
  applyCaptchaResponse: (answer: unknown) => void;
}

/** `origin` names the form whose outcome this is, so the form can show it beside its button. */
export type RunAction = <T extends ActionAnswer>(
  operation: () => Promise<T>,
  fallbackText: string,
  origin?: string,
) => Promise<T | undefined>;

export function createRunAction(deps: RunActionDeps): RunAction {
  return async (operation, fallbackText, origin) => {
    const from = origin === undefined ? {} : { origin };
    deps.setIsBusy(true);
    deps.clearNotice();
    try {
      const answer = await operation();
      deps.applyCaptchaResponse(answer);
      deps.showNotice({
        tone: answer.status === "error" ? "error" : "success",
        text: statusTextOr(answer, fallbackText),
        ...from,
      });
      return answer;
    } catch (error) {
      deps.showNotice({ ...failureNotice(error), ...from });
      return undefined;
    } finally {
      deps.setIsBusy(false);
    }
  };
}
