// The shared answer readers over damaged answers.
import fc from "fast-check";
import { describe, expect, it } from "vitest";
import { checkFieldErrors, markupPattern, mutatedAnswer, mutatedHtml, refusalAnswer } from "../testing/mutations";
import { mapFieldErrors, mapOrderFieldErrors, statusTextOr } from "./messages";
import { parseActionParams } from "./siteSession";

describe("answer readers over damaged answers", () => {
  it.each([
    ["mapFieldErrors", (answer: unknown) => mapFieldErrors(answer, ["email", "login", "pass"])],
    ["mapOrderFieldErrors", (answer: unknown) => mapOrderFieldErrors(answer, { fields: [{ name: "email" }] })],
  ])("%s gives plain texts", (_name, read) => {
    checkFieldErrors(read, 1500);
  });

  it("statusTextOr gives a plain text", () => {
    fc.assert(
      fc.property(mutatedAnswer(refusalAnswer), (answer) => {
        const text = statusTextOr(answer, "失败");
        expect(typeof text).toBe("string");
        expect(text).not.toMatch(markupPattern);
      }),
      { numRuns: 1500 },
    );
  });

  it("action parameters come out of a damaged entry page or fail with its clear error", () => {
    const page = `<html><head><link rel="alternate" href="/premium_site_action-x.html?yid=45c2e22013&amp;ynd=0&amp;lang=zh"></head><body><p>入口</p></body></html>`;
    fc.assert(
      fc.property(mutatedHtml(page), (html) => {
        try {
          expect(parseActionParams(html).yid).not.toBe("");
        } catch (error) {
          expect((error as Error).message).toMatch(/^(未在入口页面找到动作接口参数|入口页面缺少 yid 参数)$/);
        }
      }),
      { numRuns: 300 },
    );
  });
});
