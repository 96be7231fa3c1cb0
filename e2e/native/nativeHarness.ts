// Starts what the native flows need: the local exchange service in test mode, the page built
// against its origin, the Korvel program built with that page, settings and CA, and Debian's
// WebKitWebDriver, whose sessions start the program with its automation flag.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, readlinkSync, rmSync, writeFileSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { cleanupStack, repoRoot, run, serviceControls, startLocalService, stopProcess, waitFor } from "../harness";
import type { LocalService, ServiceControls } from "../harness";
import { driverReady, Session } from "./webdriver";

const driverPath = process.env.KORVEL_WEBDRIVER ?? "/usr/bin/WebKitWebDriver";

export interface NativeHarness {
  service: ServiceControls;
  /** Stops the local service, or starts it again on the same port and data folder. */
  serviceProcess: Pick<LocalService, "stop" | "start">;
  /** The fresh home folder the program runs with (no XDG_DATA_HOME: data under .local/share). */
  home: string;
  dataDir: string;
  screenshotDir: string;
  /** Starts the program through a new WebDriver session. */
  startApp(): Promise<Session>;
  /** Ends the session and waits until the program has exited. */
  stopApp(session: Session): Promise<void>;
  /** Asks for a session on a normal start (no automation flag): the driver's error (or no answer
   * within the time a flagged start takes), or null when a session was made. */
  startWithoutFlag(): Promise<Error | null>;
  close(): Promise<void>;
}

function copies(binary: string): number[] {
  return readdirSync("/proc")
    .filter((pid) => {
      try {
        return /^\d+$/.test(pid) && readlinkSync(`/proc/${pid}/exe`) === binary;
      } catch {
        return false;
      }
    })
    .map(Number);
}

const running = (binary: string) => copies(binary).length > 0;

function freePort(): Promise<number> {
  return new Promise((done, fail) => {
    const server = createServer();
    server.on("error", fail);
    server.listen(0, "127.0.0.1", () => {
      const address = server.address();
      server.close(() => (typeof address === "object" && address ? done(address.port) : fail(new Error("no port"))));
    });
  });
}

export interface NativeHarnessOptions {
  /** Extra command-line options of the local service. */
  serviceArgs?: string[];
}

export async function startNativeHarness(options: NativeHarnessOptions = {}): Promise<NativeHarness> {
  const build = resolve(repoRoot, process.env.KORVEL_NATIVE_BUILD ?? "build/native-e2e");
  const work = mkdtempSync(join(tmpdir(), "korvel-native-"));
  const screenshotDir = join(repoRoot, "e2e/output/native-screenshots");
  rmSync(screenshotDir, { recursive: true, force: true });
  mkdirSync(screenshotDir, { recursive: true });

  const { cleanups, close } = cleanupStack(() => rmSync(work, { recursive: true, force: true }));

  try {
    const localService = await startLocalService(join(work, "service"), cleanups, options.serviceArgs);
    const { origin, chatWidgetUrl, caFile } = localService;

    // The origin and the CA are baked into the page and the program, so both are built per run.
    const settingsFile = join(work, "service.json");
    const base = JSON.parse(readFileSync(join(repoRoot, "config/service.json"), "utf8")) as Record<string, unknown>;
    writeFileSync(settingsFile, JSON.stringify({ ...base, origin, chatWidgetUrl, extraCaFile: caFile }, null, 2));
    const page = join(build, "e2e-page");
    const env = { ...process.env, KORVEL_SETTINGS_FILE: settingsFile };
    await run(
      join(repoRoot, "node_modules/.bin/vite"),
      ["build", "--config", "ui/vite.config.ts", "--outDir", page, "--emptyOutDir", "--logLevel", "error"],
      env,
    );
    await run(
      "cmake",
      [
        "-S",
        repoRoot,
        "-B",
        build,
        "-G",
        "Ninja",
        "-DCMAKE_BUILD_TYPE=RelWithDebInfo",
        `-DKORVEL_SETTINGS_FILE=${settingsFile}`,
        // The driver starts the program with --automation, which only such builds accept.
        "-DKORVEL_AUTOMATION=ON",
        `-DKORVEL_PAGE_DIR=${page}`,
      ],
      process.env,
    );
    await run("cmake", ["--build", build, "--target", "korvel", "-j", process.env.KORVEL_BUILD_JOBS ?? "2"], process.env);
    const binary = join(build, "host/shell/korvel");

    // The program inherits the driver's environment: a fresh user with nothing stored.
    const home = join(work, "home");
    const appEnv: NodeJS.ProcessEnv = Object.fromEntries(
      Object.entries(process.env).filter(([name]) => !name.toLowerCase().endsWith("_proxy") && !name.startsWith("XDG_")),
    );
    delete appEnv.DBUS_SESSION_BUS_ADDRESS;
    for (const [name, folder] of [
      ["HOME", home],
      ["XDG_RUNTIME_DIR", join(work, "runtime")],
      ["XDG_CONFIG_HOME", join(work, "config")],
      ["XDG_CACHE_HOME", join(work, "cache")],
    ] as const) {
      mkdirSync(folder, { recursive: true, mode: 0o700 });
      appEnv[name] = folder;
    }
    appEnv.NO_AT_BRIDGE = "1";
    // The view draws as users get it (on the CPU), whatever the calling shell says.
    delete appEnv.KORVEL_HARDWARE_ACCELERATION;

    const port = await freePort();
    // The driver prints nothing when ready; its status endpoint says so.
    const driver = spawn(driverPath, [`--port=${port}`], { env: appEnv, detached: true, stdio: ["ignore", "inherit", "inherit"] });
    cleanups.push(() => stopProcess(driver));
    const driverUrl = `http://127.0.0.1:${port}`;
    await waitFor(() => driverReady(driverUrl), "WebKitWebDriver to answer", 30_000);

    const sessions: Session[] = [];
    cleanups.push(async () => {
      for (const session of sessions) await session.end().catch(() => undefined);
    });
    const startApp = async () => {
      const session = await Session.start(driverUrl, { binary, args: ["--automation"] });
      sessions.push(session);
      return session;
    };

    const stopApp = async (session: Session) => {
      await session.end();
      sessions.splice(sessions.indexOf(session), 1);
      // A copy still running would take the next start over as its second launch.
      await waitFor(() => !running(binary), "the program to exit", 30_000);
    };

    const startWithoutFlag = async () => {
      let refused: Error | null = null;
      try {
        sessions.push(await Session.start(driverUrl, { binary, args: [] }, 45_000));
      } catch (error) {
        refused = error as Error;
      }
      for (const pid of copies(binary)) process.kill(pid, "SIGTERM");
      await waitFor(() => !running(binary), "the program to exit", 30_000);
      return refused;
    };

    return {
      service: serviceControls(origin, caFile),
      serviceProcess: { stop: localService.stop, start: localService.start },
      home,
      dataDir: join(home, ".local/share/one.zentiro.client"),
      screenshotDir,
      startApp,
      stopApp,
      startWithoutFlag,
      close,
    };
  } catch (error) {
    await close();
    throw error;
  }
}

/** Waits until the program's captcha shows both digit images and its refresh button is ready. */
export async function captchaDigitsShown(app: Session, timeoutMs: number): Promise<void> {
  await waitFor(
    () =>
      app.execute<boolean>(`
        const image = document.querySelector('img[alt="验证码左侧数字"]');
        const refresh = document.querySelector(".captcha-panel button");
        return !!image && image.src.startsWith("data:") && image.complete && !!refresh && !refresh.disabled;`),
    "the captcha digits",
    timeoutMs,
  );
}

/** The answer to the captcha the program shows: its newest action call names the visit. */
export async function serviceCaptchaAnswer(service: ServiceControls): Promise<string> {
  const log = (await service.call("requests?path=/premium_site_action-")) as { requests: { url: string }[] };
  const withVisit = log.requests.filter((entry) => entry.url.includes("yid="));
  assert.ok(withVisit.length > 0, "the program has made no action call yet");
  const yid = new URL(withVisit[withVisit.length - 1]!.url, "https://x.invalid").searchParams.get("yid")!;
  const answer = (await service.call(`captcha?yid=${encodeURIComponent(yid)}`)) as { answer?: unknown };
  assert.notEqual(answer.answer, undefined, `no captcha answer: ${JSON.stringify(answer)}`);
  return String(answer.answer);
}
