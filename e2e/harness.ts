// Starts everything an end-to-end run needs: the local exchange service in test mode, the page
// built against its origin, the bridge server (the host's commands outside the window), the
// static server with the bridge forwarder, and Debian's Chromium through playwright-core.
import { spawn } from "node:child_process";
import type { ChildProcess } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { request } from "node:https";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { randomBytes } from "node:crypto";
import { chromium } from "playwright-core";
import type { BrowserContext } from "playwright-core";
import { bridgeShimScript } from "./bridgeShim";
import { startFrameServer, startStaticServer } from "./staticServer";
import type { StaticServer } from "./staticServer";

export const repoRoot = resolve(fileURLToPath(new URL(".", import.meta.url)), "..");
const chromiumPath = process.env.KORVEL_CHROMIUM ?? "/usr/bin/chromium";
export const demoLogin = "demo";
export const demoPassword = "e2e-demo-pass";

const startTimeoutMs = 60_000;

/** The window sizes every screen is photographed at. */
export const screenshotSizes = [
  { width: 360, height: 640 },
  { width: 420, height: 820 },
  { width: 1280, height: 900 },
] as const;

interface Started {
  child: ChildProcess;
  output: () => string;
}

// Starts a command in its own process group and waits for a line matching `ready`.
function startProcess(
  name: string,
  command: string,
  args: string[],
  ready: RegExp,
  env: NodeJS.ProcessEnv = process.env,
): Promise<Started & { match: RegExpMatchArray }> {
  return new Promise((done, fail) => {
    const child = spawn(command, args, { cwd: repoRoot, env, detached: true, stdio: ["ignore", "pipe", "pipe"] });
    let output = "";
    let settled = false;
    const timer = setTimeout(() => finish(new Error(`${name} did not start within ${startTimeoutMs} ms:\n${output}`)), startTimeoutMs);
    const finish = (error: Error | null, match?: RegExpMatchArray) => {
      if (settled) return;
      settled = true;
      clearTimeout(timer);
      if (error) {
        stopProcess(child);
        fail(error);
      } else done({ child, output: () => output, match: match! });
    };
    const onData = (chunk: Buffer) => {
      output += chunk.toString("utf8");
      const match = ready.exec(output);
      if (match) finish(null, match);
    };
    child.stdout!.on("data", onData);
    child.stderr!.on("data", onData);
    child.on("error", (error) => finish(new Error(`${name} could not start: ${error.message}`)));
    child.on("exit", (code, signal) => finish(new Error(`${name} exited (${code ?? signal}) before it was ready:\n${output}`)));
  });
}

export function stopProcess(child: ChildProcess): void {
  if (child.exitCode !== null || child.signalCode !== null || child.pid === undefined) return;
  try {
    process.kill(-child.pid, "SIGTERM");
  } catch {
    // already gone
  }
}

export function run(command: string, args: string[], env: NodeJS.ProcessEnv): Promise<void> {
  return new Promise((done, fail) => {
    const child = spawn(command, args, { cwd: repoRoot, env, stdio: ["ignore", "pipe", "pipe"] });
    let output = "";
    child.stdout.on("data", (chunk: Buffer) => (output += chunk.toString("utf8")));
    child.stderr.on("data", (chunk: Buffer) => (output += chunk.toString("utf8")));
    child.on("error", fail);
    child.on("exit", (code) => (code === 0 ? done() : fail(new Error(`${command} ${args.join(" ")} failed (${code}):\n${output}`))));
  });
}

function bridgeServerPath(): string {
  const build = resolve(repoRoot, process.env.KORVEL_HOST_BUILD ?? "build/e2e");
  return join(build, "host/tools/bridge_server");
}

export interface ServiceControls {
  origin: string;
  /** GET or POST a test control under /__test__/ of the service and parse its JSON answer. */
  call(path: string, method?: "GET" | "POST" | "DELETE", form?: Record<string, string>): Promise<unknown>;
}

/** Makes the next `times` status refreshes answer order `hash` as unpaid, asking for a refresh every `askSeconds`. */
export async function holdOrderPending(service: ServiceControls, hash: string, askSeconds: number, times: number): Promise<void> {
  await service.call("faults", "POST", {
    path: "/premium_site_action-refresh_status_bids.html",
    kind: "status",
    status: "200",
    body: JSON.stringify({
      status: "success",
      response: `<div class="check_payment_hash" data-hash="${hash}" data-time="${askSeconds}"></div><div class="bid_status">等待付款</div>`,
    }),
    times: String(times),
  });
}

export function serviceControls(origin: string, caFile: string): ServiceControls {
  const url = new URL(origin);
  const ca = readFileSync(caFile);
  return {
    origin,
    call: (path, method = "GET", form) =>
      new Promise((done, fail) => {
        const body = form ? new URLSearchParams(form).toString() : "";
        // *.localhost may not resolve through the system resolver: connect to loopback and
        // name the host for TLS and HTTP.
        const req = request(
          {
            host: "127.0.0.1",
            port: Number(url.port),
            servername: url.hostname,
            path: `/__test__/${path}`,
            method,
            ca,
            headers: {
              host: url.host,
              "content-type": "application/x-www-form-urlencoded",
              "content-length": Buffer.byteLength(body),
            },
          },
          (res) => {
            let text = "";
            res.setEncoding("utf8");
            res.on("data", (chunk: string) => (text += chunk));
            res.on("end", () => {
              try {
                done(JSON.parse(text));
              } catch {
                fail(new Error(`test control ${path} answered ${res.statusCode}: ${text.slice(0, 200)}`));
              }
            });
          },
        );
        req.on("error", fail);
        req.end(body);
      }),
  };
}

export interface Harness {
  service: ServiceControls;
  /** Stops the local service, or starts it again on the same port and data folder. */
  serviceProcess: Pick<LocalService, "stop" | "start">;
  server: StaticServer;
  pageUrl: string;
  /** The chat stand-in's widget script (its port also answers /__test__/chat). */
  chatWidgetUrl: string;
  /** The chat frame's document, on a second loopback origin. */
  chatFrameUrl: string;
  screenshotDir: string;
  /** The file the bridge server's stand-in file dialog answers with (a PNG signature). */
  dialogAnswer: string;
  /** A fresh browser profile with the bridge shim installed. */
  newBrowser(viewport?: { width: number; height: number }): Promise<BrowserContext>;
  close(): Promise<void>;
}

export interface HarnessOptions {
  /** Extra command-line options of the local service, e.g. ["--review-delay", "10000"]. */
  serviceArgs?: string[];
}

type Cleanup = () => Promise<void> | void;

/** Run-down steps, undone last first; one that fails does not keep the rest from running. */
export function cleanupStack(first: Cleanup): { cleanups: Cleanup[]; close: () => Promise<void> } {
  const cleanups: Cleanup[] = [first];
  const close = async () => {
    for (const cleanup of cleanups.reverse()) {
      try {
        await cleanup();
      } catch {
        // keep closing the rest
      }
    }
  };
  return { cleanups, close };
}

/** Stops a process group and waits until its leader has exited. */
function stopProcessAndWait(child: ChildProcess): Promise<void> {
  if (child.exitCode !== null || child.signalCode !== null) return Promise.resolve();
  return new Promise((done) => {
    child.once("exit", () => done());
    stopProcess(child);
  });
}

export interface LocalService {
  origin: string;
  chatWidgetUrl: string;
  caFile: string;
  /** Stops the service (as a lost network or a restart would look to the app). */
  stop(): Promise<void>;
  /** Starts it again on the same ports and data folder. */
  start(): Promise<void>;
}

/** Starts the local service in test mode with its data under `dataDir`; its stop joins `cleanups`. */
export async function startLocalService(dataDir: string, cleanups: Cleanup[], extraArgs: readonly string[] = []): Promise<LocalService> {
  const launch = (port: string, chatPort: string) =>
    startProcess(
      "local service",
      "npm",
      [
        "run",
        "--silent",
        "service",
        "--",
        "--test-mode",
        "--port",
        port,
        "--chat-port",
        chatPort,
        "--data-dir",
        dataDir,
        "--demo-password",
        demoPassword,
        ...extraArgs,
      ],
      /listening on (https:\/\/\S+)/,
    );
  let service = await launch("0", "0");
  cleanups.push(() => stopProcess(service.child));
  await waitFor(() => /chat widget: (\S+)/.test(service.output()), "the service's chat widget line");
  const chatWidgetUrl = /chat widget: (\S+)/.exec(service.output())![1]!;
  const origin = service.match[1]!;
  return {
    origin,
    chatWidgetUrl,
    caFile: join(dataDir, "ca.pem"),
    stop: () => stopProcessAndWait(service.child),
    start: async () => {
      service = await launch(new URL(origin).port, new URL(chatWidgetUrl).port);
    },
  };
}

export async function startHarness(options: HarnessOptions = {}): Promise<Harness> {
  const bridgeServer = bridgeServerPath();
  if (!existsSync(bridgeServer)) {
    throw new Error(
      `bridge server not found at ${bridgeServer}; build it with\n` +
        "  cmake -S . -B build/e2e -G Ninja -DKORVEL_BUILD_SHELL=OFF && cmake --build build/e2e --target bridge_server\n" +
        "or point KORVEL_HOST_BUILD at a host build folder that has it",
    );
  }
  if (!existsSync(chromiumPath)) throw new Error(`Chromium not found at ${chromiumPath}`);

  const work = mkdtempSync(join(tmpdir(), "korvel-e2e-"));
  const outputDir = join(repoRoot, "e2e/output");
  const screenshotDir = join(outputDir, "screenshots");
  // Every file of a run writes here; e2e/run.sh empties the folder once before the run.
  mkdirSync(screenshotDir, { recursive: true });

  const { cleanups, close } = cleanupStack(() => rmSync(work, { recursive: true, force: true }));

  try {
    const localService = await startLocalService(join(work, "service"), cleanups, options.serviceArgs);
    const { origin, chatWidgetUrl, caFile } = localService;

    const dist = join(work, "dist");
    const frameServer = await startFrameServer(dist);
    cleanups.push(() => frameServer.close());
    const chatFrameUrl = `${frameServer.origin}/chat-frame.html`;

    const settingsFile = join(work, "service.json");
    const baseSettings = JSON.parse(readFileSync(join(repoRoot, "config/service.json"), "utf8")) as Record<string, unknown>;
    writeFileSync(settingsFile, JSON.stringify({ ...baseSettings, origin, chatWidgetUrl, chatFrameUrl, extraCaFile: caFile }, null, 2));

    await run(
      join(repoRoot, "node_modules/.bin/vite"),
      ["build", "--config", "ui/vite.config.ts", "--outDir", dist, "--emptyOutDir", "--logLevel", "error"],
      {
        ...process.env,
        KORVEL_SETTINGS_FILE: settingsFile,
      },
    );

    const token = randomBytes(16).toString("hex");
    const dialogAnswer = join(work, "picked.png");
    writeFileSync(dialogAnswer, Buffer.from("89504e470d0a1a0a", "hex"));
    const bridge = await startProcess(
      "bridge server",
      bridgeServer,
      ["--port", "0", "--token", token, "--data-dir", join(work, "host"), "--settings", settingsFile, "--dialog-answer", dialogAnswer],
      /listening on (\d+)/,
    );
    cleanups.push(() => stopProcess(bridge.child));

    const server = await startStaticServer(dist, Number(bridge.match[1]), token);
    cleanups.push(() => server.close());

    let profiles = 0;
    const newBrowser = async (viewport = { width: 420, height: 820 }) => {
      const profile = join(work, `profile-${++profiles}`);
      const context = await chromium.launchPersistentContext(profile, {
        executablePath: chromiumPath,
        headless: true,
        viewport,
        args: [
          "--headless",
          "--no-sandbox",
          "--disable-gpu",
          "--disable-quic",
          "--no-first-run",
          "--disable-background-networking",
          "--disable-component-update",
          "--disable-sync",
        ],
      });
      await context.addInitScript({ content: bridgeShimScript() });
      cleanups.push(() => context.close());
      return context;
    };

    return {
      service: serviceControls(origin, caFile),
      serviceProcess: { stop: localService.stop, start: localService.start },
      server,
      pageUrl: server.url,
      chatWidgetUrl,
      chatFrameUrl,
      screenshotDir,
      dialogAnswer,
      newBrowser,
      close,
    };
  } catch (error) {
    await close();
    throw error;
  }
}

export async function waitFor(check: () => boolean | Promise<boolean>, what: string, timeoutMs = 15_000): Promise<void> {
  const end = Date.now() + timeoutMs;
  while (!(await check())) {
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 50));
  }
}
