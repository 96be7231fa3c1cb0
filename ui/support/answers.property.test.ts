// The support forms' field errors over damaged answers.
import { describe, it } from "vitest";
import { checkFieldErrors } from "../testing/mutations";
import { mapSupportFieldErrors } from "./supportForms";

describe("support answer readers over damaged answers", () => {
  it.each(["contact", "review", "reserve", "payout"] as const)("mapSupportFieldErrors for %s gives plain texts", (form) => {
    checkFieldErrors((answer) => mapSupportFieldErrors(answer, form), 1000);
  });
});
