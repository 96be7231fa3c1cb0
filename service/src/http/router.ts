// Routing for the service.
//
// Handlers take a ServiceRequest and return a Reply (see reply.ts: html, json, redirect, bytes).
//   router.page(path, h)      GET/HEAD of an exact path ("/zh/account/") or a RegExp on the path
//   router.post(path, h)      POST of an exact path or RegExp
//   router.action(name, h)    /premium_site_action-<name>.html, any method. The query's `yid` must
//                             be the visit's, else the answer is the service's "expired page" JSON
//                             error; pass { anyVisit: true } for the GET pages that redirect.
//   router.prefix(p, h)       GET/HEAD of every path under a prefix ("/wp-content/uploads/")
//   router.test(path, h)      /__test__/<path>, any method; only registered in test mode
// ServiceRequest gives method, path, query, form (body fields, urlencoded or multipart), files,
// cookies, headers, the visit (created on first use, which sets the visitor cookie) and the
// signed-in user. Reply.cookies holds extra Set-Cookie values.
import type { IncomingHttpHeaders } from "node:http";
import type { UploadedFile } from "./body";
import type { Reply } from "./reply";
import type { User, Visit } from "../store";

export interface ServiceRequest {
  method: string;
  /** Absolute URL on the origin. */
  url: URL;
  path: string;
  query: URLSearchParams;
  form: URLSearchParams;
  files: UploadedFile[];
  headers: IncomingHttpHeaders;
  cookies: Record<string, string>;
  ip: string;
  /** The visit of the visitor cookie; a new visit (and cookie) on first use when there is none. */
  readonly visit: Visit;
  /** True when this request started its visit. */
  readonly newVisit: boolean;
  /** The signed-in user of the session cookie, if any. */
  readonly user: User | null;
  /** Set-Cookie values added while handling (the visitor cookie); merged into the reply. */
  setCookies: (string | string[])[];
}

export type Handler = (req: ServiceRequest) => Reply | Promise<Reply>;

interface Route {
  methods: string[] | null;
  match: (path: string) => boolean;
  handler: Handler;
  action?: { name: string; anyVisit: boolean };
}

const actionPath = /^\/premium_site_action-([a-z0-9_]+)\.html$/i;

export class Router {
  private readonly routes: Route[] = [];
  constructor(readonly testMode: boolean) {}

  private add(methods: string[] | null, path: string | RegExp, handler: Handler): void {
    const match = typeof path === "string" ? (p: string) => p === path : (p: string) => path.test(p);
    this.routes.push({ methods, match, handler });
  }

  page(path: string | RegExp, handler: Handler): void {
    this.add(["GET", "HEAD"], path, handler);
  }

  post(path: string | RegExp, handler: Handler): void {
    this.add(["POST"], path, handler);
  }

  prefix(prefix: string, handler: Handler): void {
    this.routes.push({ methods: ["GET", "HEAD"], match: (p) => p.startsWith(prefix), handler });
  }

  action(name: string, handler: Handler, opts: { anyVisit?: boolean } = {}): void {
    const path = `/premium_site_action-${name}.html`;
    this.routes.push({ methods: null, match: (p) => p === path, handler, action: { name, anyVisit: opts.anyVisit ?? false } });
  }

  test(path: string, handler: Handler): void {
    if (!this.testMode) return;
    const full = `/__test__/${path.replace(/^\//, "")}`;
    this.routes.push({ methods: null, match: (p) => p === full, handler });
  }

  /** The route for a request: its handler, whether it is an action that needs the visit's yid. */
  find(method: string, path: string): { handler: Handler; checkVisit: boolean } | "method" | null {
    let wrongMethod = false;
    for (const route of this.routes) {
      if (!route.match(path)) continue;
      if (route.methods && !route.methods.includes(method)) {
        wrongMethod = true;
        continue;
      }
      return { handler: route.handler, checkVisit: route.action ? !route.action.anyVisit : false };
    }
    return wrongMethod ? "method" : null;
  }

  static actionName(path: string): string | null {
    return actionPath.exec(path)?.[1] ?? null;
  }
}
