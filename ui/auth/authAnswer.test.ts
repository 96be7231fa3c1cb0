import { describe, expect, it } from "vitest";
import { errorsAfterAnswer, submitOutcome } from "./authAnswer";
import type { SubmitOutcome } from "./authAnswer";
import { allImagesLoaded, captchaFromAnswer, captchaStatusText } from "./captchaStatus";

describe("what a sign-in answer means for its form", () => {
  const captcha = { ncapt1: "/captcha/1.png", nsymb: "+" };
  it.each<[string, Record<string, unknown>, SubmitOutcome]>([
    ["accepted", { status: "success" }, { kind: "accepted" }],
    ["refused without fields", { status: "error" }, { kind: "refused", newCaptcha: false }],
    ["refused with a new captcha", { status: "error", ...captcha }, { kind: "refused", newCaptcha: true }],
    [
      "field errors of a refusal with a new captcha",
      { status: "error", errors: { number: "验证码错误", pass: "密码错误" }, ...captcha },
      { kind: "fieldErrors", errors: { "login.number": "验证码错误", "login.pass": "密码错误" }, refused: true, newCaptcha: true },
    ],
    [
      "field errors without a refusal",
      { status: "success", error_fields: ["logmail"] },
      { kind: "fieldErrors", errors: { "login.logmail": "请检查此项" }, refused: false, newCaptcha: false },
    ],
  ])("%s", (_name, answer, outcome) => {
    expect(submitOutcome(answer, "login")).toEqual(outcome);
  });

  it("drops the complaint about the captcha answer only when a new captcha came", () => {
    const errors = { "register.number": "验证码错误", "register.login": "已被占用" };
    expect(errorsAfterAnswer("register", errors, true)).toEqual({ "register.login": "已被占用" });
    expect(errorsAfterAnswer("register", errors, false)).toBe(errors);
  });
});

describe("the captcha an answer carries", () => {
  it("reads the images and starts loading them; a captcha without usable addresses says so", () => {
    const shown = captchaFromAnswer({ ncapt2: "/captcha/2.png", nsymb: "-" });
    expect(shown?.images.symbol).toBe("-");
    expect(shown?.images).toMatchObject({ left: undefined, right: expect.stringContaining("/captcha/2.png") });
    expect(captchaStatusText(shown!.status)).toBe("图片加载中");
    expect(captchaStatusText(captchaFromAnswer({ nsymb: "+" })!.status)).toBe("验证码地址异常");
    expect(captchaFromAnswer({ status: "error", ncapt1: "" })).toBeNull();
  });

  it.each<[string, { left?: string; right?: string }, { left: boolean; right: boolean }, boolean]>([
    ["both shown and loaded", { left: "a", right: "b" }, { left: true, right: true }, true],
    ["one of two still loading", { left: "a", right: "b" }, { left: true, right: false }, false],
    ["only the present side counts", { right: "b" }, { left: false, right: true }, true],
    ["no images at all", {}, { left: true, right: true }, false],
  ])("all images loaded: %s", (_name, images, loaded, expected) => {
    expect(allImagesLoaded(images, loaded)).toBe(expected);
  });
});
