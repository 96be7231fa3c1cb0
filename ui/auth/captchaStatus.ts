// The sign-in captcha: what a service answer carries and the status line under the images.
import type { CaptchaImages, CaptchaSide } from "../core/captcha";
import { tryNormalizeSiteUrl } from "../core/siteUrl";

export type CaptchaStatus =
  | { kind: "idle" }
  | { kind: "refreshing" }
  /** The reload was answered without a new captcha. */
  | { kind: "requested" }
  | { kind: "loadingImages" }
  | { kind: "shown" }
  | { kind: "badAddress" }
  | { kind: "failed" }
  | { kind: "imageFailed" }
  /** The referral visit was begun again, so the old captcha no longer counts. */
  | { kind: "referralReset" }
  /** Another form loaded the shared captcha and says so in its own words. */
  | { kind: "reported"; text: string };

export function captchaStatusText(status: CaptchaStatus): string {
  switch (status.kind) {
    case "idle":
      return "待刷新";
    case "refreshing":
      return "刷新中";
    case "requested":
      return "已请求";
    case "loadingImages":
      return "图片加载中";
    case "shown":
      return "已刷新";
    case "badAddress":
      return "验证码地址异常";
    case "failed":
      return "刷新失败";
    case "imageFailed":
      return "图片加载失败";
    case "referralReset":
      return "Referral session ready. Refresh captcha.";
    case "reported":
      return status.text;
  }
}

/** Whether a service answer carries a captcha (a new one replaces the shown one). */
export function hasCaptchaFields(answer: unknown): answer is Record<string, unknown> {
  if (typeof answer !== "object" || answer === null) return false;
  const record = answer as Record<string, unknown>;
  return ["ncapt1", "ncapt2", "nsymb"].some((key) => record[key] != null && record[key] !== "");
}

/** The captcha an answer carries, with the status it starts in; null when it carries none. */
export function captchaFromAnswer(answer: unknown): { images: CaptchaImages; status: CaptchaStatus } | null {
  if (!hasCaptchaFields(answer)) return null;
  const left = tryNormalizeSiteUrl(answer.ncapt1);
  const right = tryNormalizeSiteUrl(answer.ncapt2);
  const symbol = typeof answer.nsymb === "string" ? answer.nsymb : undefined;
  return { images: { left, right, symbol }, status: left || right ? { kind: "loadingImages" } : { kind: "badAddress" } };
}

/** Whether every image the captcha has has loaded. */
export function allImagesLoaded(images: CaptchaImages, loaded: Readonly<Record<CaptchaSide, boolean>>): boolean {
  const present = (["left", "right"] as const).filter((side) => images[side]);
  return present.length > 0 && present.every((side) => loaded[side]);
}
