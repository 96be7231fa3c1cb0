// Service URLs arrive as plain URLs, root- or protocol-relative paths, HTML fragments, CSS
// url() values, JSON-escaped text and under any of the service's host names; these turn them
// into one canonical URL on the service origin that carries the referral pair.
import { serviceSettings } from "./settings";
import { isHostAvailable } from "./bridge";

export const serviceOrigin = serviceSettings.origin;
const referralKey = serviceSettings.referral.name;
export const referralId = serviceSettings.referral.value;

const serviceHostNames = new Set(
  [new URL(serviceOrigin).hostname, serviceSettings.bareDomain, serviceSettings.wwwHost].map((host) => host.toLowerCase()),
);

const entityGroups: readonly [RegExp, string][] = [
  [/&amp;|&#38;|&#038;/gi, "&"],
  [/&quot;|&#34;|&#034;/gi, '"'],
  [/&#39;|&#039;|&apos;/gi, "'"],
  [/&lt;|&#60;|&#060;/gi, "<"],
  [/&gt;|&#62;|&#062;/gi, ">"],
];

export function decodeHtmlEntities(text: string): string {
  return entityGroups.reduce((result, [pattern, replacement]) => result.replace(pattern, replacement), text);
}

export function extractAssetUrl(input: string): string {
  let text = decodeHtmlEntities(input).trim().replace(/\\\//g, "/");
  if (/src\s*=\s*/i.test(text)) {
    const quoted = /src\s*=\s*(["'])([\s\S]*?)\1/i.exec(text);
    const unquoted = quoted ? null : /src\s*=\s*([^\s"'>]+)/i.exec(text);
    if (quoted) text = quoted[2];
    else if (unquoted) text = unquoted[1];
  }
  const cssUrl = /^url\((["']?)([\s\S]*)\1\)$/i.exec(text);
  if (cssUrl) text = cssUrl[2];
  const piece = /(?:https?:\/\/|\/)[^\s"'<>]*/i.exec(text);
  if (piece) text = piece[0];
  return text.trim().replace(/^["']/, "").replace(/["']$/, "");
}

export function normalizeSiteUrl(input: string): string {
  const url = new URL(extractAssetUrl(input), serviceOrigin);
  if ((url.protocol === "https:" || url.protocol === "http:") && serviceHostNames.has(url.hostname.toLowerCase())) {
    const origin = new URL(serviceOrigin);
    url.protocol = origin.protocol;
    url.host = origin.host;
    // URLSearchParams.set keeps the first pair in place and drops the others.
    url.searchParams.set(referralKey, referralId);
  }
  return url.toString();
}

export function tryNormalizeSiteUrl(value: unknown): string | undefined {
  if (typeof value !== "string" || value === "") return undefined;
  try {
    return normalizeSiteUrl(value);
  } catch {
    return undefined;
  }
}

export function withReferralId(path: string): string {
  const url = new URL(path.startsWith("/") ? path : `/${path}`, serviceOrigin);
  url.searchParams.set(referralKey, referralId);
  return `${url.pathname}${url.search}${url.hash}`;
}

export function shouldProxyImage(url: string): boolean {
  return url !== "" && isHostAvailable() && !url.startsWith("data:") && !url.startsWith("blob:");
}
