// A W3C WebDriver client over fetch: just the endpoints the native flows use.
const elementKey = "element-6066-11e4-a52e-4f735466cecf";

export interface Capabilities {
  binary: string;
  args: string[];
}

async function call(base: string, method: "GET" | "POST" | "DELETE", path: string, body?: unknown, timeoutMs?: number): Promise<unknown> {
  const response = await fetch(base + path, {
    method,
    signal: timeoutMs === undefined ? undefined : AbortSignal.timeout(timeoutMs),
    headers: body === undefined ? undefined : { "content-type": "application/json; charset=utf-8" },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const answer = (await response.json()) as { value: unknown };
  const value = answer.value as { error?: string; message?: string } | null;
  if (!response.ok || (value && typeof value === "object" && typeof value.error === "string")) {
    throw new Error(`WebDriver ${method} ${path}: ${value?.error ?? response.status}: ${value?.message ?? ""}`);
  }
  return answer.value;
}

export async function driverReady(base: string): Promise<boolean> {
  try {
    const status = (await call(base, "GET", "/status")) as { ready?: boolean };
    return status.ready === true;
  } catch {
    return false;
  }
}

export class Session {
  private constructor(
    private readonly base: string,
    readonly id: string,
  ) {}

  static async start(base: string, browser: Capabilities, timeoutMs?: number): Promise<Session> {
    const value = (await call(
      base,
      "POST",
      "/session",
      { capabilities: { alwaysMatch: { "webkitgtk:browserOptions": browser } } },
      timeoutMs,
    )) as { sessionId: string };
    return new Session(base, value.sessionId);
  }

  private call(method: "GET" | "POST" | "DELETE", path: string, body?: unknown): Promise<unknown> {
    return call(this.base, method, `/session/${this.id}${path}`, body);
  }

  async find(css: string): Promise<string | null> {
    const found = (await this.call("POST", "/elements", { using: "css selector", value: css })) as Record<string, string>[];
    return found[0]?.[elementKey] ?? null;
  }

  async findXPath(xpath: string): Promise<string | null> {
    const found = (await this.call("POST", "/elements", { using: "xpath", value: xpath })) as Record<string, string>[];
    return found[0]?.[elementKey] ?? null;
  }

  async click(element: string): Promise<void> {
    await this.call("POST", `/element/${element}/click`, {});
  }

  async type(element: string, text: string): Promise<void> {
    await this.call("POST", `/element/${element}/clear`, {});
    await this.call("POST", `/element/${element}/value`, { text });
  }

  async execute<T>(script: string, ...args: unknown[]): Promise<T> {
    return (await this.call("POST", "/execute/sync", { script, args })) as T;
  }

  async executeAsync<T>(script: string, ...args: unknown[]): Promise<T> {
    return (await this.call("POST", "/execute/async", { script, args })) as T;
  }

  /** Moves the session into a frame element of the current document, or back to the top with null. */
  async switchToFrame(element: string | null): Promise<void> {
    await this.call("POST", "/frame", { id: element === null ? null : { [elementKey]: element } });
  }

  async setWindowSize(width: number, height: number): Promise<void> {
    await this.call("POST", "/window/rect", { width, height });
  }

  // The driver answers a screenshot after the view's next rendering update. A view drawn on the
  // CPU makes one only when something changes, so a style change that draws nothing keeps
  // updates coming for a moment while the driver waits.
  async screenshot(): Promise<Buffer> {
    await this.execute(
      "const root = document.documentElement; const end = performance.now() + 3000; let n = 0;" +
        "const step = () => { root.style.setProperty('--webdriver-frame', String(n++));" +
        " if (performance.now() < end) requestAnimationFrame(step); else root.style.removeProperty('--webdriver-frame'); };" +
        "requestAnimationFrame(step);",
    );
    return Buffer.from((await this.call("GET", "/screenshot")) as string, "base64");
  }

  async end(): Promise<void> {
    await this.call("DELETE", "");
  }
}
