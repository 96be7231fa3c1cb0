// Runs the Windows program under wine against the stand-in web engine: the wine set-up, the
// runtime folder laid out the way the program's discovery looks for a fixed-version runtime,
// the stand-in's script and its log of what the program answered.
import { spawn } from "node:child_process";
import type { ChildProcess } from "node:child_process";
import { copyFileSync, existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { homedir, userInfo } from "node:os";
import { dirname, join, resolve } from "node:path";
import { repoRoot, run, stopProcess, waitFor } from "../harness";

/** Where the stand-in sits below the runtime folder, as the program's discovery expects it. */
const standinPathInRuntime = ["EBWebView", "x64", "EmbeddedBrowserWebView.dll"];

const winePrefix =
  process.env.KORVEL_WINEPREFIX ?? join(process.env.KORVEL_WIN_DEPS_CACHE ?? join(homedir(), ".cache/korvel/windows-deps"), "wineprefix");

/** The build of the Windows stage (the product program, its installer and the stand-in). */
export const stageBuild = resolve(repoRoot, process.env.KORVEL_WINDOWS_BUILD ?? "build/windows");

const standinDll = () => join(stageBuild, "host/tests/webview2_standin/korvel_webview2_standin.dll");

/** The user's folders inside the wine prefix. */
export const userFolders = {
  roaming: join(winePrefix, "drive_c/users", userInfo().username, "AppData/Roaming"),
  local: join(winePrefix, "drive_c/users", userInfo().username, "AppData/Local"),
};

/** A Linux path as a Windows program under wine names it (wine maps Z: to /). */
const windowsPath = (path: string) => `Z:${resolve(path).replaceAll("/", "\\")}`;

export function wineEnv(extra: NodeJS.ProcessEnv = {}): NodeJS.ProcessEnv {
  const env: NodeJS.ProcessEnv = { ...process.env };
  for (const name of Object.keys(env)) {
    // No proxy between the program and the loopback service, no runtime from the caller.
    if (name.toLowerCase().endsWith("_proxy") || name === "WEBVIEW2_BROWSER_EXECUTABLE_FOLDER") delete env[name];
  }
  return {
    ...env,
    WINEPREFIX: winePrefix,
    WINEDEBUG: "-all",
    // No Mono or Gecko prompts; no desktop entries made for the Linux menus from shortcuts.
    WINEDLLOVERRIDES: "mscoree,mshtml=;winemenubuilder.exe=d",
    ...extra,
  };
}

/**
 * Links the program opens go to the system's browser through winebrowser; here they go to a
 * script that writes them to `file` instead, so nothing starts a real browser.
 */
export async function catchOpenedLinks(file: string): Promise<void> {
  const script = join(dirname(file), "open-link.sh");
  writeFileSync(script, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${file}'\n`, { mode: 0o755 });
  for (const value of ["Browsers", "Mailers"]) {
    await run("wine", ["reg", "add", "HKCU\\Software\\Wine\\WineBrowser", "/v", value, "/d", script, "/f"], wineEnv());
  }
}

/** A runtime folder holding the stand-in where the program looks for the engine. */
export function makeRuntimeFolder(folder: string): string {
  const target = join(folder, ...standinPathInRuntime);
  mkdirSync(dirname(target), { recursive: true });
  copyFileSync(standinDll(), target);
  return folder;
}

/** One step of the stand-in's script (see host/tests/webview2_standin/script.h). */
export type StandinStep = Record<string, unknown> & { op: string };

export interface StandinEvent {
  event: string;
  [key: string]: unknown;
}

export interface ProgramRun {
  child: ChildProcess;
  output: () => string;
  /** The exit code (null when ended by a signal). */
  exited: Promise<number | null>;
  /** What the stand-in has logged so far. */
  events: () => StandinEvent[];
  waitForEvent: (match: (event: StandinEvent) => boolean, what: string, timeoutMs?: number) => Promise<StandinEvent>;
  stop: () => void;
}

function readEvents(logFile: string): StandinEvent[] {
  if (!existsSync(logFile)) return [];
  // Every event ends with a newline; what follows the last one is a line still being written.
  const lines = readFileSync(logFile, "utf8").split("\n").slice(0, -1);
  return lines.filter((line) => line.trim() !== "").map((line) => JSON.parse(line) as StandinEvent);
}

/**
 * Starts `program` under wine. With `runtime`, the stand-in plays `steps` and logs to
 * `logFile`; without it the program finds no engine.
 */
export function startProgram(
  program: string,
  options: { runtime?: string; steps?: StandinStep[]; work: string; name: string },
): ProgramRun {
  const logFile = join(options.work, `${options.name}.log`);
  const extra: NodeJS.ProcessEnv = {};
  if (options.runtime) {
    const scriptFile = join(options.work, `${options.name}.json`);
    writeFileSync(scriptFile, JSON.stringify({ steps: options.steps ?? [] }, null, 2));
    extra.WEBVIEW2_BROWSER_EXECUTABLE_FOLDER = windowsPath(options.runtime);
    extra.KORVEL_STANDIN_SCRIPT = windowsPath(scriptFile);
    extra.KORVEL_STANDIN_LOG = windowsPath(logFile);
  }
  const child = spawn("wine", [program], { cwd: options.work, env: wineEnv(extra), detached: true, stdio: ["ignore", "pipe", "pipe"] });
  let output = "";
  child.stdout!.on("data", (chunk: Buffer) => (output += chunk.toString("utf8")));
  child.stderr!.on("data", (chunk: Buffer) => (output += chunk.toString("utf8")));
  const exited = new Promise<number | null>((done) => child.on("exit", (code) => done(code)));
  const events = () => readEvents(logFile);
  return {
    child,
    output: () => output,
    exited,
    events,
    waitForEvent: async (match, what, timeoutMs = 60_000) => {
      let found: StandinEvent | undefined;
      await waitFor(
        () => {
          found = events().find(match);
          return found !== undefined || child.exitCode !== null;
        },
        what,
        timeoutMs,
      );
      if (!found)
        throw new Error(`the program exited (${child.exitCode}) before ${what}:\n${output}\n${JSON.stringify(events(), null, 1)}`);
      return found;
    },
    stop: () => stopProcess(child),
  };
}

/** Waits for the run to end within `timeoutMs`, ending it otherwise; the exit code. */
export async function finished(runOf: ProgramRun, timeoutMs = 60_000): Promise<number | null> {
  const timer = new Promise<"late">((done) => setTimeout(() => done("late"), timeoutMs).unref());
  const result = await Promise.race([runOf.exited, timer]);
  if (result === "late") {
    runOf.stop();
    throw new Error(`the program did not exit within ${timeoutMs} ms:\n${runOf.output()}\n${JSON.stringify(runOf.events(), null, 1)}`);
  }
  return result;
}
