// The auth answer readers over damaged answers.
import fc from "fast-check";
import { describe, expect, it } from "vitest";
import { checkFieldErrors, mutatedAnswer, refusalAnswer } from "../testing/mutations";
import { mapAuthFieldErrors } from "./authForms";
import { captchaFromAnswer } from "./captchaStatus";

describe("auth answer readers over damaged answers", () => {
  it.each(["login", "register", "lostpass"] as const)("mapAuthFieldErrors for %s gives plain texts", (form) => {
    checkFieldErrors((answer) => mapAuthFieldErrors(answer, form), 1000);
  });

  it("captchaFromAnswer gives no captcha or one in a known starting status", () => {
    fc.assert(
      fc.property(mutatedAnswer(refusalAnswer), (answer) => {
        const captcha = captchaFromAnswer(answer);
        if (captcha !== null) {
          expect(["loadingImages", "badAddress"]).toContain(captcha.status.kind);
          expect(["string", "undefined"]).toContain(typeof captcha.images.symbol);
        }
      }),
      { numRuns: 1500 },
    );
  });
});
