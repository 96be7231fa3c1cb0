// Service settings: the shared build settings file plus the command-line options.
import { readFileSync } from "node:fs";
import { homedir } from "node:os";
import { join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

export interface Settings {
  origin: string;
  bareDomain: string;
  wwwHost: string;
  referral: { name: string; value: string };
  chatWidgetUrl: string;
}

export interface Options {
  port: number;
  chatPort: number;
  dataDir: string;
  reset: boolean;
  testMode: boolean;
  demoPassword: string | null;
  /** Milliseconds an order, wallet check or verification request waits before it moves on. */
  reviewDelayMs: number;
}

export interface ServiceConfig extends Options {
  settings: Settings;
  /** The origin host name, e.g. exchange.localhost. */
  originHost: string;
  /** Filled in once listening: https://<originHost>:<port>. */
  origin: string;
  /** Filled in once listening: http://127.0.0.1:<chatPort>/widget.js. */
  chatWidgetUrl: string;
}

const repoRoot = resolve(fileURLToPath(new URL(".", import.meta.url)), "../..");

export function loadSettings(file = process.env.KORVEL_SETTINGS_FILE ?? join(repoRoot, "config/service.json")): Settings {
  return JSON.parse(readFileSync(file, "utf8")) as Settings;
}

export function defaultDataDir(env: NodeJS.ProcessEnv = process.env): string {
  const base = env.XDG_DATA_HOME && env.XDG_DATA_HOME.startsWith("/") ? env.XDG_DATA_HOME : join(homedir(), ".local/share");
  return join(base, "korvel-local-service");
}

const usage = `usage: npm run service -- [options]
  --port N            HTTPS (and redirecting HTTP) port, 0 picks a free one (default: the settings origin's port)
  --chat-port N       port of the live-chat stand-in (default: the settings chat widget port; 0 picks one)
  --data-dir DIR      certificates and saved state (default: $XDG_DATA_HOME/korvel-local-service)
  --reset             start from a clean state (certificates are kept)
  --test-mode         enable the /__test__/ controls
  --demo-password PW  password of the seeded account "demo" (default: generated on first start)
  --review-delay MS   how long reviews and order steps take (default 20000, 3000 in test mode)`;

export function parseOptions(argv: string[], settings: Settings): Options {
  const opts: Options = {
    port: Number(new URL(settings.origin).port || 443),
    chatPort: Number(new URL(settings.chatWidgetUrl).port || 80),
    dataDir: defaultDataDir(),
    reset: false,
    testMode: false,
    demoPassword: null,
    reviewDelayMs: -1,
  };
  for (let i = 0; i < argv.length; i++) {
    const arg = argv[i]!;
    const [flag, inline] = arg.includes("=") ? [arg.slice(0, arg.indexOf("=")), arg.slice(arg.indexOf("=") + 1)] : [arg, undefined];
    const value = (): string => {
      const v = inline ?? argv[++i];
      if (v === undefined) throw new Error(`${flag} needs a value\n${usage}`);
      return v;
    };
    const port = (): number => {
      const n = Number(value());
      if (!Number.isInteger(n) || n < 0 || n > 65535) throw new Error(`${flag}: not a port number\n${usage}`);
      return n;
    };
    switch (flag) {
      case "--port":
        opts.port = port();
        break;
      case "--chat-port":
        opts.chatPort = port();
        break;
      case "--data-dir":
        opts.dataDir = resolve(value());
        break;
      case "--reset":
        opts.reset = true;
        break;
      case "--test-mode":
        opts.testMode = true;
        break;
      case "--demo-password":
        opts.demoPassword = value();
        break;
      case "--review-delay": {
        const n = Number(value());
        if (!Number.isFinite(n) || n < 0) throw new Error(`--review-delay: not a number of milliseconds\n${usage}`);
        opts.reviewDelayMs = n;
        break;
      }
      case "--help":
      case "-h":
        throw new Error(usage);
      default:
        throw new Error(`unknown option ${arg}\n${usage}`);
    }
  }
  if (opts.reviewDelayMs < 0) opts.reviewDelayMs = opts.testMode ? 3000 : 20000;
  return opts;
}

export function makeConfig(settings: Settings, options: Options): ServiceConfig {
  const originHost = new URL(settings.origin).hostname;
  return { ...options, settings, originHost, origin: settings.origin, chatWidgetUrl: settings.chatWidgetUrl };
}
