// The arithmetic captcha: two digit pictures and an operator per visit. Every check consumes the
// challenge, so each form answer brings a new one.
import { randomBytes, randomInt } from "node:crypto";
import { digitPng } from "./png";
import type { CaptchaChallenge, Store, Visit } from "./store";

export const captchaImagePrefix = "/wp-content/plugins/captcha/img/";
const maxImages = 20000;

/** How the digit images are written into an answer: an absolute URL, a root-relative path or an <img> fragment. */
export type CaptchaShape = "url" | "path" | "html";

export interface CaptchaFields {
  ncapt1: string;
  ncapt2: string;
  nsymb: string;
}

export class Captcha {
  private readonly digits = new Map<string, number>();

  constructor(private readonly store: Store) {
    for (const visit of Object.values(store.data.visits)) {
      if (visit.captcha) this.remember(visit.captcha);
    }
  }

  private remember(c: CaptchaChallenge): void {
    this.digits.set(c.leftToken, c.left);
    this.digits.set(c.rightToken, c.right);
    while (this.digits.size > maxImages) this.digits.delete(this.digits.keys().next().value!);
  }

  issue(visit: Visit): CaptchaChallenge {
    const symbol = (["+", "−", "×"] as const)[randomInt(3)]!;
    let left = randomInt(1, 10);
    let right = randomInt(1, 10);
    if (symbol === "−" && right > left) [left, right] = [right, left];
    const answer = symbol === "+" ? left + right : symbol === "−" ? left - right : left * right;
    const challenge: CaptchaChallenge = {
      left,
      right,
      symbol,
      answer,
      leftToken: randomBytes(8).toString("hex"),
      rightToken: randomBytes(8).toString("hex"),
    };
    visit.captcha = challenge;
    this.remember(challenge);
    this.store.changed();
    return challenge;
  }

  /** The visit's current challenge, issuing one when there is none. */
  current(visit: Visit): CaptchaChallenge {
    return visit.captcha ?? this.issue(visit);
  }

  /** Checks the typed answer against the visit's challenge and retires the challenge. */
  check(visit: Visit, typed: string | null): boolean {
    const challenge = visit.captcha;
    visit.captcha = null;
    this.store.changed();
    if (!challenge || typed === null || !/^\s*-?\d+\s*$/.test(typed)) return false;
    return Number(typed.trim()) === challenge.answer;
  }

  imagePath(token: string): string {
    return `${captchaImagePrefix}${token}.png`;
  }

  /** The answer fields of a fresh challenge. */
  fields(visit: Visit, origin: string, shape: CaptchaShape): CaptchaFields {
    const c = this.issue(visit);
    const write = (token: string): string => {
      const path = this.imagePath(token);
      if (shape === "path") return path;
      if (shape === "url") return `${origin}${path}`;
      return `<img src="${origin}${path}?ver=2&amp;v=${token.slice(0, 4)}" alt="" class="captcha_img" />`;
    };
    return { ncapt1: write(c.leftToken), ncapt2: write(c.rightToken), nsymb: c.symbol };
  }

  /** PNG bytes for an image path token, or null for an unknown token. */
  image(token: string): Buffer | null {
    const digit = this.digits.get(token);
    return digit === undefined ? null : digitPng(digit, parseInt(token.slice(0, 8), 16));
  }
}
