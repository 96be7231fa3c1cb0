import { afterAll, describe, expect, it } from "vitest";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { defaultDataDir, loadSettings, parseOptions } from "../src/config";
import { startTestService } from "./harness";

const dir = mkdtempSync(join(tmpdir(), "korvel-service-life-"));
afterAll(() => rmSync(dir, { recursive: true, force: true }));

describe("state across restarts", () => {
  it("keeps the signed-in session and the CA over a restart; --reset starts clean", async () => {
    const first = await startTestService([], dir);
    const c = first.client();
    await c.bootstrap();
    expect((await c.login("demo", "demo-pass")).status).toBe("success");
    await first.stop();

    const second = await startTestService([], dir);
    const again = second.client();
    for (const [k, v] of c.jar) again.jar.set(k, v);
    expect((await again.get("/zh/account/")).body).toContain('class="toplink_userlogin">demo<');
    expect(second.ca.equals(first.ca)).toBe(true);
    await second.stop();

    const reset = await startTestService(["--reset"], dir);
    const after = reset.client();
    for (const [k, v] of c.jar) after.jar.set(k, v);
    const page = await after.get("/zh/account/");
    expect(page.body).not.toContain("toplink_userlogin");
    // The stale visitor cookie is replaced by a new visit.
    expect(page.setCookies.some((s) => s.startsWith("zt_visitor="))).toBe(true);
    await reset.stop();
  });
});

describe("options", () => {
  const settings = loadSettings();

  it("takes its defaults from the shared settings", () => {
    const o = parseOptions([], settings);
    expect(o.port).toBe(Number(new URL(settings.origin).port));
    expect(o.chatPort).toBe(Number(new URL(settings.chatWidgetUrl).port));
    expect(o.testMode).toBe(false);
  });

  it.each([
    [["--port", "70000"], /not a port/],
    [["--port"], /needs a value/],
    [["--what"], /unknown option/],
  ])("refuses %j", (argv, message) => {
    expect(() => parseOptions(argv, settings)).toThrow(message);
  });

  it("puts the data folder under XDG_DATA_HOME when it is absolute", () => {
    expect(defaultDataDir({ XDG_DATA_HOME: "/x/data" })).toBe("/x/data/korvel-local-service");
    expect(defaultDataDir({ XDG_DATA_HOME: "relative" })).toMatch(/\.local\/share\/korvel-local-service$/);
  });
});
