// The listener: HTTPS and plain HTTP on one port (told apart by the first byte: a TLS handshake
// starts with 0x16), redirects to the origin, compression, test faults, then the router.
import { createServer as createNetServer, type Server as NetServer, type Socket } from "node:net";
import { createServer as createHttpServer, type IncomingMessage, type ServerResponse } from "node:http";
import { createServer as createHttpsServer } from "node:https";
import { brotliCompressSync, constants as zlibConstants, gzipSync } from "node:zlib";
import type { ServiceContext } from "../context";
import type { Certificates } from "../certs";
import { parseBody, parseCookies } from "./body";
import { Diagnostics, type LoggedRequest } from "./diagnostics";
import { cookie, json, notFound, redirect, reply, type Reply } from "./reply";
import type { Router, ServiceRequest } from "./router";
import { createVisit, findVisit, sessionCookie, sessionLifetimeMs, visitCookieMaxAge, visitorCookie } from "../visits";
import type { User, Visit } from "../store";

const maxBody = 40 * 1024 * 1024;
const compressible = /^(text\/|application\/(json|javascript|xml))/;

export interface Listener {
  server: NetServer;
  /** Listens on one more address (the IPv6 loopback), answering like the main one; false when that fails. */
  alsoListen(host: string, port: number): Promise<boolean>;
  /** Stops listening and ends open connections (kept-alive and stalled ones included). */
  close(): Promise<void>;
}

function expiredPageAnswer(): Reply {
  return json({ status: "error", status_text: "页面已过期，请刷新页面后重试。" });
}

export function createListener(ctx: ServiceContext, router: Router, certs: Certificates, diagnostics: Diagnostics): Listener {
  const handle = (secure: boolean) => (req: IncomingMessage, res: ServerResponse) => {
    serve(ctx, router, diagnostics, secure, req, res).catch((err: unknown) => {
      console.error("service error:", err);
      if (!res.headersSent) res.writeHead(500, { "content-type": "text/plain; charset=UTF-8" });
      res.end("Internal Server Error");
    });
  };
  const https = createHttpsServer({ key: certs.key, cert: certs.cert }, handle(true));
  const http = createHttpServer(handle(false));
  const sockets = new Set<Socket>();
  const accept = (socket: Socket) => {
    sockets.add(socket);
    socket.on("close", () => sockets.delete(socket));
    // A connection that never sends anything is not kept forever.
    socket.setTimeout(30_000, () => socket.destroy());
    socket.once("data", (first) => {
      socket.setTimeout(0);
      socket.pause();
      socket.unshift(first);
      (first[0] === 0x16 ? https : http).emit("connection", socket);
      process.nextTick(() => socket.resume());
    });
    socket.on("error", () => socket.destroy());
  };
  const net = createNetServer(accept);
  const extra: NetServer[] = [];
  return {
    server: net,
    alsoListen: (host, port) =>
      new Promise<boolean>((resolve) => {
        const more = createNetServer(accept);
        more.once("error", () => resolve(false));
        more.listen(port, host, () => {
          extra.push(more);
          resolve(true);
        });
      }),
    close: async () => {
      const closing = [net, ...extra].map((server) => new Promise<void>((resolve) => server.close(() => resolve())));
      for (const s of sockets) s.destroy();
      await Promise.all(closing);
    },
  };
}

function readBody(req: IncomingMessage): Promise<Buffer | null> {
  return new Promise((resolve, reject) => {
    const chunks: Buffer[] = [];
    let size = 0;
    req.on("data", (chunk: Buffer) => {
      size += chunk.length;
      if (size > maxBody) {
        resolve(null);
        req.resume();
        return;
      }
      chunks.push(chunk);
    });
    req.on("end", () => resolve(size > maxBody ? null : Buffer.concat(chunks)));
    req.on("error", reject);
  });
}

// Any local user can read the log, so a credential shows only by name: the cookies' names,
// and that an authorization was sent.
const credentialHeaders = new Set(["authorization", "proxy-authorization"]);

function logHeaders(req: IncomingMessage): Record<string, string> {
  const out: Record<string, string> = {};
  for (const [name, value] of Object.entries(req.headers)) {
    if (value === undefined) continue;
    const text = Array.isArray(value) ? value.join(", ") : value;
    if (name === "cookie")
      out[name] = text
        .split(";")
        .map((pair) => pair.split("=")[0]!.trim())
        .join("; ");
    else if (credentialHeaders.has(name)) out[name] = "(hidden)";
    else out[name] = text;
  }
  return out;
}

async function serve(
  ctx: ServiceContext,
  router: Router,
  diagnostics: Diagnostics,
  secure: boolean,
  req: IncomingMessage,
  res: ServerResponse,
): Promise<void> {
  const hostHeader = req.headers.host ?? ctx.config.originHost;
  let url: URL;
  try {
    url = new URL(req.url ?? "/", `${secure ? "https" : "http"}://${hostHeader}`);
  } catch {
    write(req, res, "GET", reply(400, "Bad Request", "text/plain; charset=UTF-8"));
    return;
  }
  const method = (req.method ?? "GET").toUpperCase();
  const isTestPath = url.pathname.startsWith("/__test__/");
  const entry: LoggedRequest | null = isTestPath
    ? null
    : diagnostics.record({
        at: ctx.now(),
        method,
        host: hostHeader,
        secure,
        url: url.pathname + url.search,
        headers: logHeaders(req),
        bodyLength: 0,
        status: null,
      });

  const raw = await readBody(req);
  if (entry) entry.bodyLength = raw?.length ?? 0;
  const send = (r: Reply) => {
    if (entry) entry.status = r.status;
    write(req, res, method, r);
  };
  if (raw === null) return send(reply(413, "Request Entity Too Large", "text/plain; charset=UTF-8"));

  // Plain http, the bare domain and the www name all land on the origin, as the live site does.
  if (!secure || url.hostname !== ctx.config.originHost) {
    return send(redirect(`${ctx.config.origin}${url.pathname}${url.search}`, 301));
  }

  if (!isTestPath) {
    const fault = diagnostics.take(url.pathname);
    if (fault) {
      switch (fault.kind) {
        case "drop":
          if (entry) entry.status = 0;
          req.socket.destroy();
          return;
        case "stall":
          if (entry) entry.status = 0;
          return; // never answered; the client times out
        case "status": {
          const answer = reply(
            fault.status ?? 500,
            fault.body ?? `<html><body><h1>${fault.status ?? 500}</h1></body></html>`,
            fault.contentType ?? "text/html; charset=UTF-8",
          );
          if (fault.contentType === "") delete answer.headers["content-type"];
          return send(answer);
        }
        case "not-json":
          return send(
            reply(200, "<html><body>Service temporarily unavailable. Please try again later.</body></html>", "text/html; charset=UTF-8"),
          );
        case "oversize":
          return send(reply(200, Buffer.alloc(6 * 1024 * 1024, 0x41), "image/png"));
        case "redirect-loop":
          return send(redirect(`${url.pathname}${url.search}`, 302));
        case "delay":
          await new Promise((r) => setTimeout(r, fault.delayMs ?? 1000));
          break;
      }
    }
  }

  const body = parseBody(req.headers["content-type"], raw);
  const cookies = parseCookies(req.headers.cookie);
  const request = makeRequest(ctx, { method, url, body, cookies, req });
  const route = router.find(method, url.pathname);
  let answer: Reply;
  if (route === null) answer = notFound();
  else if (route === "method") answer = reply(405, "Method Not Allowed", "text/plain; charset=UTF-8");
  else if (route.checkVisit && request.query.get("yid") !== request.visit.yid) answer = expiredPageAnswer();
  else answer = await route.handler(request);
  answer.cookies = [...request.setCookies, ...answer.cookies];
  send(answer);
}

function makeRequest(
  ctx: ServiceContext,
  parts: { method: string; url: URL; body: ReturnType<typeof parseBody>; cookies: Record<string, string>; req: IncomingMessage },
): ServiceRequest {
  const { store } = ctx;
  let visit: Visit | null = findVisit(store, parts.cookies);
  let created = false;
  const request: ServiceRequest = {
    method: parts.method,
    url: parts.url,
    path: parts.url.pathname,
    query: parts.url.searchParams,
    form: parts.body.form,
    files: parts.body.files,
    headers: parts.req.headers,
    cookies: parts.cookies,
    ip: parts.req.socket.remoteAddress ?? "",
    setCookies: [],
    get visit(): Visit {
      if (!visit) {
        // Only the first request of a visit may bring the referral id.
        visit = createVisit(store, ctx.now(), parts.url.searchParams.get(ctx.config.settings.referral.name));
        created = true;
        request.setCookies.push(cookie(visitorCookie, visit.id, visitCookieMaxAge, ctx.now(), "; HttpOnly"));
      } else if (ctx.now() - visit.lastSeen > 60_000) {
        visit.lastSeen = ctx.now();
        store.changed();
      }
      return visit;
    },
    get newVisit(): boolean {
      return created;
    },
    get user(): User | null {
      const token = parts.cookies[sessionCookie];
      const session = token ? store.data.sessions[token] : undefined;
      if (!session || ctx.now() - session.createdAt > sessionLifetimeMs) return null;
      return store.data.users[session.login] ?? null;
    },
  };
  return request;
}

function write(req: IncomingMessage, res: ServerResponse, method: string, r: Reply): void {
  let body = typeof r.body === "string" ? Buffer.from(r.body, "utf8") : r.body;
  const headers: Record<string, string | string[]> = { ...r.headers };
  const type = r.headers["content-type"] ?? "";
  const accept = String(req.headers["accept-encoding"] ?? "").toLowerCase();
  if (body.length >= 256 && compressible.test(type)) {
    headers["vary"] = "Accept-Encoding";
    if (/\bbr\b/.test(accept)) {
      body = brotliCompressSync(body, { params: { [zlibConstants.BROTLI_PARAM_QUALITY]: 4 } });
      headers["content-encoding"] = "br";
    } else if (/\bgzip\b/.test(accept)) {
      body = gzipSync(body);
      headers["content-encoding"] = "gzip";
    }
  }
  headers["content-length"] = String(body.length);
  headers["server"] = "nginx";
  if (r.cookies.length) headers["set-cookie"] = r.cookies.map((c) => (Array.isArray(c) ? c.join(", ") : c));
  res.writeHead(r.status, headers);
  res.end(method === "HEAD" ? undefined : body);
}
