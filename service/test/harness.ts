// Starts the service on free ports in a temporary data folder and talks to it like the host:
// one cookie jar, the referral pair on every request, redirects not followed.
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { request as httpsRequest } from "node:https";
import { request as httpRequest } from "node:http";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { brotliDecompressSync, gunzipSync } from "node:zlib";
import { JSDOM } from "jsdom";
import { loadSettings, parseOptions } from "../src/config";
import { startService, type RunningService } from "../src/app";

export interface Answer {
  status: number;
  headers: Record<string, string | string[] | undefined>;
  raw: Buffer;
  body: string;
  setCookies: string[];
}

export interface TestService {
  service: RunningService;
  origin: string;
  port: number;
  ca: Buffer;
  client(): Client;
  stop(): Promise<void>;
}

/** Starts a test-mode service; with `dataDir` given, that folder is used and left in place. */
export async function startTestService(args: string[] = [], given?: string): Promise<TestService> {
  const dataDir = given ?? mkdtempSync(join(tmpdir(), "korvel-service-test-"));
  const settings = loadSettings();
  const options = parseOptions(["--port", "0", "--chat-port", "0", "--data-dir", dataDir, "--test-mode", ...args], settings);
  const service = await startService(settings, options);
  const ca = readFileSync(service.caFile);
  const t: TestService = {
    service,
    origin: service.ctx.config.origin,
    port: service.port,
    ca,
    client: () => new Client(t),
    stop: async () => {
      await service.close();
      if (!given) rmSync(dataDir, { recursive: true, force: true });
    },
  };
  return t;
}

/** Splits folded Set-Cookie values at commas that start a new name=value pair. */
function splitSetCookie(value: string): string[] {
  return value
    .split(/,(?=[ \t]*[!#$%&'*+\-.^_`|~0-9A-Za-z]+=)/)
    .map((s) => s.trim())
    .filter(Boolean);
}

export function parseHtml(html: string): Document {
  return new JSDOM(html).window.document;
}

export class Client {
  readonly jar = new Map<string, string>();
  yid = "";
  ynd = "0";

  constructor(private readonly t: TestService) {}

  async request(
    method: string,
    path: string,
    opts: {
      body?: string | Buffer;
      headers?: Record<string, string>;
      host?: string;
      plain?: boolean;
      referral?: boolean;
      timeoutMs?: number;
    } = {},
  ): Promise<Answer> {
    const url = new URL(path, this.t.origin);
    if (opts.referral !== false && !url.pathname.startsWith("/__test__/")) {
      url.searchParams.delete("rid");
      url.searchParams.append("rid", "03593");
    }
    const host = opts.host ?? new URL(this.t.origin).hostname;
    const headers: Record<string, string> = {
      host: `${host}:${this.t.port}`,
      "accept-encoding": "gzip, deflate, br",
      "x-requested-with": "XMLHttpRequest",
      "content-type": "application/x-www-form-urlencoded; charset=UTF-8",
      ...opts.headers,
    };
    for (const [k, v] of Object.entries(headers)) if (v === "") delete headers[k];
    if (this.jar.size) headers.cookie = [...this.jar].map(([k, v]) => `${k}=${v}`).join("; ");
    const send = opts.plain ? httpRequest : httpsRequest;
    return new Promise<Answer>((resolve, reject) => {
      const req = send(
        { host: "127.0.0.1", port: this.t.port, method, path: url.pathname + url.search, headers, ca: this.t.ca, servername: host },
        (res) => {
          const chunks: Buffer[] = [];
          res.on("data", (c: Buffer) => chunks.push(c));
          res.on("end", () => {
            let raw = Buffer.concat(chunks);
            const enc = res.headers["content-encoding"];
            if (enc === "gzip") raw = gunzipSync(raw);
            if (enc === "br") raw = brotliDecompressSync(raw);
            const setCookies = (res.headers["set-cookie"] ?? []).flatMap(splitSetCookie);
            for (const c of setCookies) {
              const [pair] = c.split(";");
              const eq = pair!.indexOf("=");
              const name = pair!.slice(0, eq).trim();
              if (/max-age=0\b/i.test(c)) this.jar.delete(name);
              else this.jar.set(name, pair!.slice(eq + 1).trim());
            }
            resolve({ status: res.statusCode ?? 0, headers: res.headers, raw, body: raw.toString("utf8"), setCookies });
          });
        },
      );
      req.on("error", reject);
      if (opts.timeoutMs) req.setTimeout(opts.timeoutMs, () => req.destroy(new Error("timed out")));
      req.end(opts.body);
    });
  }

  get(path: string): Promise<Answer> {
    return this.request("GET", path);
  }

  /** An action call as the page makes it: meth, yid, ynd, lang in the query, a form body. */
  async action<T = Record<string, unknown>>(
    name: string,
    body: Record<string, string> = {},
    query: Record<string, string> = {},
  ): Promise<T> {
    const q = new URLSearchParams({ meth: "post", yid: this.yid, ynd: this.ynd, lang: "zh", ...query });
    const res = await this.request("POST", `/premium_site_action-${name}.html?${q}`, { body: new URLSearchParams(body).toString() });
    if (res.status !== 200) throw new Error(`${name}: HTTP ${res.status}`);
    return JSON.parse(res.body) as T;
  }

  /** Entry page, language switch, entry page again; keeps yid/ynd of the action links. */
  async bootstrap(): Promise<void> {
    const entry = await this.get("/zh/");
    const link = /premium_site_action-[^"'<>]+/i.exec(entry.body)![0].replace(/&amp;/g, "&");
    const q = new URLSearchParams(link.slice(link.indexOf("?") + 1));
    this.yid = q.get("yid") ?? "";
    this.ynd = q.get("ynd") ?? "0";
    await this.get(
      `/premium_site_action-set_site_lang.html?meth=get&yid=${this.yid}&ynd=${this.ynd}&lang=zh&return_url=${encodeURIComponent(this.t.origin + "/zh/")}`,
    );
  }

  /** A multipart upload to an action, as the host's upload command sends it (no x-requested-with). */
  async upload<T = Record<string, unknown>>(
    name: string,
    file: { field: string; filename: string; data: Buffer },
    fields: Record<string, string>,
  ): Promise<T> {
    const boundary = `----korvel${Date.now().toString(16)}`;
    const parts: Buffer[] = [
      Buffer.from(`--${boundary}\r\nContent-Disposition: form-data; name="${file.field}"; filename="${file.filename}"\r\n\r\n`),
      file.data,
      Buffer.from("\r\n"),
    ];
    for (const [k, v] of Object.entries(fields))
      parts.push(Buffer.from(`--${boundary}\r\nContent-Disposition: form-data; name="${k}"\r\n\r\n${v}\r\n`));
    parts.push(Buffer.from(`--${boundary}--\r\n`));
    const q = new URLSearchParams({ meth: "post", yid: this.yid, ynd: this.ynd, lang: "zh" });
    const res = await this.request("POST", `/premium_site_action-${name}.html?${q}`, {
      body: Buffer.concat(parts),
      headers: { "content-type": `multipart/form-data; boundary=${boundary}`, "x-requested-with": "" },
    });
    return JSON.parse(res.body) as T;
  }

  async captchaAnswer(): Promise<string> {
    const res = await this.get(`/__test__/captcha?yid=${this.yid}`);
    return String((JSON.parse(res.body) as { answer: number }).answer);
  }

  /** Issues a captcha for the visit and answers it. */
  async freshCaptcha(): Promise<string> {
    await this.action("captcha_reload", { have: "reload" });
    return this.captchaAnswer();
  }

  async login(login: string, pass: string): Promise<Record<string, unknown>> {
    const number = await this.freshCaptcha();
    return this.action("loginform", { logmail: login, pass, user_pin: "", number, submit: "Sign in" });
  }
}
