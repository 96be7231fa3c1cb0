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

export type RunAction = <T extends ActionAnswer>(operation: () => Promise<T>, fallbackText: string) => Promise<T | undefined>;

export function createRunAction(deps: RunActionDeps): RunAction {
  return async (operation, fallbackText) => {
    deps.setIsBusy(true);
    deps.clearNotice();
    try {
      const answer = await operation();
      deps.applyCaptchaResponse(answer);
      deps.showNotice({
        tone: answer.status === "error" ? "error" : "success",
        text: statusTextOr(answer, fallbackText),
      });
      return answer;
    } catch (error) {
      deps.showNotice(failureNotice(error));
      return undefined;
    } finally {
      deps.setIsBusy(false);
    }
  };
}
