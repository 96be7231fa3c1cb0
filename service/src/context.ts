// What every module of the service gets: settings, state, clock, captcha, page shell and the
// answer helpers. Modules register their routes with `register*Routes(router, ctx)`.
import type { ServiceConfig } from "./config";
import { Captcha, type CaptchaShape } from "./captcha";
import { actionHref, renderLayout, type PageSpec } from "./layout";
import { html, json, type Reply } from "./http/reply";
import type { ServiceRequest } from "./http/router";
import type { Store, User } from "./store";
import { isVerified } from "./accounts/users";

/** A block of the home page /zh/ (the exchange table, the recent-trades widget…). */
type HomeSection = (req: ServiceRequest) => string;

export interface ServiceContext {
  config: ServiceConfig;
  store: Store;
  /** Service clock in ms; test mode can move it forward. */
  now(): number;
  captcha: Captcha;
  /** Blocks of the home page, in order; other modules push theirs. */
  home: HomeSection[];
  /** Filled by the exchange module: the title of a direction id, or null for an unknown id. */
  exchange: { directionTitle: ((id: string) => string | null) | null };
  /** A full page in the site shell. */
  page(req: ServiceRequest, spec: PageSpec, status?: number): Reply;
  /** An action link of this visit; amp joins the query with "&amp;". */
  actionUrl(req: ServiceRequest, action: string, extra?: Record<string, string>, opts?: { amp?: boolean; meth?: "get" | "post" }): string;
  /** An action's JSON answer with a fresh captcha for the visit. */
  answer(req: ServiceRequest, fields: Record<string, unknown>, shape?: CaptchaShape): Reply;
  /** Identity verification of the user has been approved. */
  isVerified(user: User): boolean;
  /** "Sends" an e-mail: kept in the mailbox (test controls read it) and printed. */
  mail(to: string, subject: string, text: string): void;
}

export function createContext(config: ServiceConfig, store: Store): ServiceContext {
  const captcha = new Captcha(store);
  const ctx: ServiceContext = {
    config,
    store,
    now: () => Date.now() + store.data.clockOffsetMs,
    captcha,
    home: [],
    exchange: { directionTitle: null },
    page: (req, spec, status = 200) => html(renderLayout({ origin: config.origin }, req, spec), status),
    actionUrl: (req, action, extra = {}, opts = {}) => actionHref(req, action, extra, opts),
    answer: (req, fields, shape = "url") => json({ ...fields, ...captcha.fields(req.visit, config.origin, shape) }),
    isVerified: (user) => isVerified(user, ctx.now(), config.reviewDelayMs),
    mail: (to, subject, text) => {
      store.data.mail.push({ to, subject, text, at: ctx.now() });
      if (store.data.mail.length > 200) store.data.mail.splice(0, store.data.mail.length - 200);
      store.changed();
      if (!config.testMode) console.log(`mail to ${to}: ${subject} — ${text}`);
    },
  };
  return ctx;
}
