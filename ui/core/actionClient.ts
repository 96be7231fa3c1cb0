// The service's AJAX action protocol: /premium_site_action-<action>.html with the visit
// parameters in the query and a form-encoded body.
import { backendRequest } from "./bridge";
import type { BackendRequest } from "./bridge";

export const siteLang = "zh";

type FormValue = string | number | boolean | null | undefined;
export type FormRecord = Record<string, FormValue>;

export interface ActionSession {
  yid?: string;
  ynd: string;
}

export type HttpMethod = "GET" | "POST";

export interface CallActionOptions {
  method?: HttpMethod;
  body?: FormRecord;
  query?: FormRecord;
}

// URL Standard, application/x-www-form-urlencoded serializer (through URLSearchParams).
export function encodeForm(record: FormRecord = {}): string {
  const params = new URLSearchParams();
  for (const [name, value] of Object.entries(record)) {
    if (value === null || value === undefined) continue;
    params.set(name, typeof value === "boolean" ? (value ? "1" : "0") : String(value));
  }
  return params.toString();
}

// The one place the action path is spelled; callers choose the visit parameters.
export function actionPath(action: string, record: FormRecord): string {
  return `/premium_site_action-${action}.html?${encodeForm(record)}`;
}

export function buildActionUrl(session: ActionSession, action: string, method: HttpMethod, query: FormRecord = {}): string {
  if (!session.yid) throw new Error("会话参数 yid 尚未初始化");
  const record: FormRecord = {
    meth: method.toLowerCase(),
    yid: session.yid,
    ynd: session.ynd,
    lang: siteLang,
    ...query,
  };
  return actionPath(action, record);
}

/** The service answered, but with a status that is not OK. */
export class HttpStatusError extends Error {
  readonly status: number;
  constructor(status: number) {
    // Plain words for the user; the code is there for support to read.
    super(status >= 500 ? `服务暂时出错（代码 ${status}），请稍后重试。` : `服务未能处理这个请求（代码 ${status}），请稍后重试。`);
    this.name = "HttpStatusError";
    this.status = status;
  }
}

/** The service answered OK, but not with JSON (a proxy's page, a cut-off body). */
export class InvalidJsonError extends Error {
  constructor() {
    super("后端返回不是有效 JSON");
    this.name = "InvalidJsonError";
  }
}

export async function callAction<T = unknown>(session: ActionSession, action: string, options: CallActionOptions = {}): Promise<T> {
  const method = options.method ?? "POST";
  const request: BackendRequest = { method, url: buildActionUrl(session, action, method, options.query) };
  if (method === "POST") request.body = encodeForm(options.body);
  const response = await backendRequest(request);
  if (!response.ok) throw new HttpStatusError(response.status);
  try {
    return JSON.parse(response.body) as T;
  } catch {
    throw new InvalidJsonError();
  }
}

function withLeadingSlash(path: string): string {
  return path.startsWith("/") ? path : `/${path}`;
}

export async function fetchSitePage(path: string): Promise<string> {
  const response = await backendRequest({ method: "GET", url: withLeadingSlash(path) });
  if (!response.ok) throw new HttpStatusError(response.status);
  return response.body;
}

export function withSiteLangPrefix(path: string): string {
  const full = withLeadingSlash(path);
  const prefix = `/${siteLang}/`;
  return full.startsWith(prefix) ? full : `/${siteLang}${full}`;
}
