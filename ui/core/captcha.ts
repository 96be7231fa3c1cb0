// The one arithmetic captcha shared by every captcha form of the page.

export interface CaptchaImages {
  left?: string;
  right?: string;
  symbol?: string;
}

export type CaptchaSide = "left" | "right";
