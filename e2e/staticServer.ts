// Serves the built page on 127.0.0.1 and forwards the bridge shim's calls to the bridge
// server, so the page talks to one origin and the bridge token never reaches the page.
import { createServer, request } from "node:http";
import type { IncomingMessage, Server, ServerResponse } from "node:http";
import { readFile } from "node:fs/promises";
import { extname, join, normalize, resolve, sep } from "node:path";
import type { AddressInfo } from "node:net";
import { chatFrameFontFiles } from "../ui/build/chatFrameFonts";
import { chatFrameFontsName } from "../ui/shell/chatFrame";

export const invokePath = "/__korvel/invoke";

interface HostCallRecord {
  cmd: string;
  args: Record<string, unknown>;
  ok: boolean;
}

export interface StaticServer {
  url: string;
  /** Every host call the page made, in order. */
  calls: HostCallRecord[];
  close(): Promise<void>;
}

const contentTypes: Record<string, string> = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".woff2": "font/woff2",
  ".woff": "font/woff",
  ".svg": "image/svg+xml",
  ".png": "image/png",
  ".json": "application/json",
};

function readBody(req: IncomingMessage): Promise<Buffer> {
  return new Promise((done, fail) => {
    const chunks: Buffer[] = [];
    req.on("data", (chunk: Buffer) => chunks.push(chunk));
    req.on("end", () => done(Buffer.concat(chunks)));
    req.on("error", fail);
  });
}

function forward(body: Buffer, bridgePort: number, token: string): Promise<{ status: number; text: string }> {
  return new Promise((done, fail) => {
    const out = request(
      {
        host: "127.0.0.1",
        port: bridgePort,
        path: "/invoke",
        method: "POST",
        headers: { "content-type": "application/json", authorization: `Bearer ${token}`, "content-length": body.length },
      },
      (res) => {
        const chunks: Buffer[] = [];
        res.on("data", (chunk: Buffer) => chunks.push(chunk));
        res.on("end", () => done({ status: res.statusCode ?? 502, text: Buffer.concat(chunks).toString("utf8") }));
        res.on("error", fail);
      },
    );
    out.on("error", fail);
    out.end(body);
  });
}

export async function startStaticServer(root: string, bridgePort: number, token: string): Promise<StaticServer> {
  const base = resolve(root);
  const calls: HostCallRecord[] = [];

  async function serveFile(pathname: string, res: ServerResponse): Promise<void> {
    const wanted = normalize(join(base, decodeURIComponent(pathname)));
    const inside = wanted === base || wanted.startsWith(base + sep);
    let file = inside && extname(wanted) ? wanted : join(base, "index.html");
    let data: Buffer;
    try {
      data = await readFile(file);
    } catch {
      file = join(base, "index.html");
      data = await readFile(file);
    }
    res.writeHead(200, { "content-type": contentTypes[extname(file)] ?? "application/octet-stream", "cache-control": "no-store" });
    res.end(data);
  }

  const server: Server = createServer((req, res) => {
    const url = new URL(req.url ?? "/", "http://127.0.0.1");
    const handle = async () => {
      if (url.pathname === invokePath && req.method === "POST") {
        const body = await readBody(req);
        const answer = await forward(body, bridgePort, token);
        try {
          const call = JSON.parse(body.toString("utf8")) as { cmd: string; args?: Record<string, unknown> };
          const parsed = JSON.parse(answer.text) as { ok?: boolean };
          calls.push({ cmd: call.cmd, args: call.args ?? {}, ok: parsed.ok === true });
        } catch {
          // a malformed exchange still reaches the page as it came
        }
        res.writeHead(answer.status, { "content-type": "application/json" });
        res.end(answer.text);
        return;
      }
      await serveFile(url.pathname, res);
    };
    handle().catch((error: unknown) => {
      res.writeHead(500, { "content-type": "text/plain" });
      res.end(String(error));
    });
  });

  await new Promise<void>((done) => server.listen(0, "127.0.0.1", done));
  const { port } = server.address() as AddressInfo;
  return {
    url: `http://127.0.0.1:${port}/`,
    calls,
    close: () =>
      new Promise((done) => {
        server.closeAllConnections();
        server.close(() => done());
      }),
  };
}

/**
 * Serves the live-chat frame's two files, its stylesheet of the page's Chinese faces and the
 * font files that stylesheet names from a second loopback origin (localhost, another port), so
 * the frame runs apart from the page's origin as it does in the host.
 */
export async function startFrameServer(root: string): Promise<{ origin: string; close(): Promise<void> }> {
  const base = resolve(root);
  const files = new Set(["chat-frame.html", "chat-frame.js", chatFrameFontsName]);
  const servable = async (path: string) =>
    files.has(path) || chatFrameFontFiles(await readFile(join(base, chatFrameFontsName), "utf8").catch(() => "")).includes(path);
  const server = createServer((req, res) => {
    const path = new URL(req.url ?? "/", "http://localhost").pathname.slice(1);
    const notFound = (text: string) => {
      res.writeHead(404, { "content-type": "text/plain" });
      res.end(text);
    };
    servable(path)
      .then((known) => {
        if (!known) return notFound("not found");
        return readFile(join(base, path)).then(
          (data) => {
            res.writeHead(200, { "content-type": contentTypes[extname(path)]!, "cache-control": "no-store" });
            res.end(data);
          },
          () => notFound("not built"),
        );
      })
      .catch(() => notFound("not found"));
  });
  await new Promise<void>((done) => server.listen(0, "127.0.0.1", done));
  const { port } = server.address() as AddressInfo;
  return {
    origin: `http://localhost:${port}`,
    close: () =>
      new Promise((done) => {
        server.closeAllConnections();
        server.close(() => done());
      }),
  };
}
