// The per-visit action parameters (yid, ynd) that the service writes into its own links.
// One page-wide session, bootstrapped once by a single shared request flight.
import { backendRequest, backendSessionState, resetBackendSession } from "./bridge";
import type { BackendResponse } from "./bridge";
import { actionPath, siteLang } from "./actionClient";
import { collapseSpaces } from "./messages";
import { serviceOrigin, withReferralId } from "./siteUrl";

export interface SiteSession {
  origin: string;
  yid?: string;
  ynd: string;
  lang: string;
  ready: boolean;
  referralReady: boolean;
  referralCleanEntry: boolean;
}

export interface ActionParams {
  yid: string;
  ynd: string;
  lang: string;
}

const defaultSiteSession: Readonly<SiteSession> = Object.freeze({
  origin: serviceOrigin,
  ynd: "0",
  lang: siteLang,
  ready: false,
  referralReady: false,
  referralCleanEntry: false,
});

const homePath = `/${siteLang}/`;
const homeUrl = new URL(homePath, serviceOrigin).toString();

let currentSession: SiteSession = defaultSiteSession;
let pendingBootstrap: Promise<SiteSession> | null = null;
let pendingReferralReset: Promise<SiteSession> | null = null;

function isUsable(session: SiteSession): boolean {
  return session.ready && !!session.yid;
}

export function currentSiteSession(): SiteSession {
  return currentSession;
}

export function parseActionParams(html: string): ActionParams {
  const match = /premium_site_action-[^"'<>]+/i.exec(html);
  if (!match) throw new Error("未在入口页面找到动作接口参数");
  const link = match[0].replace(/&amp;/g, "&");
  const questionMark = link.indexOf("?");
  const query = new URLSearchParams(questionMark < 0 ? "" : link.slice(questionMark + 1));
  const yid = query.get("yid");
  if (!yid) throw new Error("入口页面缺少 yid 参数");
  return { yid, ynd: query.get("ynd") ?? "0", lang: query.get("lang") ?? siteLang };
}

export function describeResponse(response: BackendResponse): string {
  const snippet = collapseSpaces(response.body).slice(0, 120);
  const head = `HTTP ${response.status}，URL ${response.finalUrl}`;
  return snippet ? `${head}，响应片段：${snippet}` : head;
}

function isRedirect(status: number): boolean {
  return status >= 300 && status <= 399;
}

export async function bootstrapSiteSession(): Promise<SiteSession> {
  if (isUsable(currentSession)) return currentSession;
  const { hasCookies } = await backendSessionState();

  const entry = await backendRequest({ method: "GET", url: withReferralId(homePath) });
  if (!entry.ok) throw new Error(`入口页面请求失败：${describeResponse(entry)}`);
  let params = parseActionParams(entry.body);

  const switchUrl = actionPath("set_site_lang", {
    meth: "get",
    yid: params.yid,
    ynd: params.ynd,
    lang: siteLang,
    return_url: homeUrl,
  });
  const langSwitch = await backendRequest({ method: "GET", url: switchUrl });
  if (!langSwitch.ok && !isRedirect(langSwitch.status)) {
    throw new Error(`中文语言切换失败：${describeResponse(langSwitch)}`);
  }

  const home = await backendRequest({ method: "GET", url: homePath });
  if (home.ok) {
    params = parseActionParams(home.body);
  } else if (!isRedirect(home.status)) {
    console.warn(`中文入口页面请求异常：${describeResponse(home)}`);
  }

  currentSession = {
    ...defaultSiteSession,
    ...params,
    lang: siteLang,
    ready: true,
    referralReady: true,
    referralCleanEntry: !hasCookies,
  };
  return currentSession;
}

export function getSiteSession(): Promise<SiteSession> {
  if (isUsable(currentSession)) return Promise.resolve(currentSession);
  if (!pendingBootstrap) {
    const flight = bootstrapSiteSession().finally(() => {
      if (pendingBootstrap === flight) pendingBootstrap = null;
    });
    pendingBootstrap = flight;
  }
  return pendingBootstrap;
}

export function clearSiteSession(): SiteSession {
  pendingBootstrap = null;
  currentSession = defaultSiteSession;
  return currentSession;
}

async function resetSiteSession(): Promise<SiteSession> {
  pendingBootstrap = null;
  await resetBackendSession();
  currentSession = defaultSiteSession;
  return currentSession;
}

export interface ReferralSessionRequest {
  mode: "guest-only";
  isAuthenticated: boolean;
}

export interface ReferralSession {
  session: SiteSession;
  reset: boolean;
}

// Only a visit whose first request carried the referral pair records it, so a guest who
// registers on a visit that began with old cookies gets a fresh host session first.
export async function ensureReferralSession(request: ReferralSessionRequest): Promise<ReferralSession> {
  if (request.mode === "guest-only" && request.isAuthenticated) {
    return { session: await getSiteSession(), reset: false };
  }
  const session = currentSession;
  if (isUsable(session) && session.referralReady && session.referralCleanEntry) {
    return { session, reset: false };
  }
  // Concurrent callers (the register form's preparation and a captcha refresh) share one
  // reset: a second reset would empty the jar under the first one's fresh visit.
  if (!pendingReferralReset) {
    const flight = resetSiteSession()
      .then(() => bootstrapSiteSession())
      .finally(() => {
        if (pendingReferralReset === flight) pendingReferralReset = null;
      });
    pendingReferralReset = flight;
  }
  return { session: await pendingReferralReset, reset: true };
}
