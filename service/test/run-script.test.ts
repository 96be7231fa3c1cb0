// The run command's service start (scripts/run-service.sh, sourced by scripts/run.sh): what a
// newcomer reads in the terminal, on a fresh start and when the service is already running.
import { afterAll, describe, expect, it } from "vitest";
import { execFile } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

const root = resolve(fileURLToPath(new URL(".", import.meta.url)), "../..");
const dir = mkdtempSync(join(tmpdir(), "korvel-run-script-"));
afterAll(() => rmSync(dir, { recursive: true, force: true }));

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

function bash(script: string, env: NodeJS.ProcessEnv): Promise<{ code: number; stdout: string; stderr: string }> {
  return new Promise((done) => {
    execFile("bash", ["-c", script], { cwd: root, env, timeout: 120_000 }, (err, stdout, stderr) =>
      done({ code: err ? Number((err as { code?: number }).code ?? 1) : 0, stdout, stderr }),
    );
  });
}

describe("run.sh's service start", () => {
  it("prints the demo account, the log and the data folder, started or reused, and stops what it started", async () => {
    const [port, chatPort] = [await freePort(), await freePort()];
    const origin = `https://exchange.localhost:${port}`;
    const base = JSON.parse(readFileSync(join(root, "config/service.json"), "utf8")) as Record<string, unknown>;
    const settings = join(dir, "service.json");
    writeFileSync(settings, JSON.stringify({ ...base, origin, chatWidgetUrl: `http://127.0.0.1:${chatPort}/widget.js` }));
    const data = join(dir, "data");
    const logs = join(dir, "logs");
    const env = { ...process.env, XDG_DATA_HOME: data, KORVEL_SETTINGS_FILE: settings };

    const run = await bash(
      `root=$PWD logs=${logs}; source scripts/run-service.sh
       start_local_service; echo "--- again"; start_local_service; stop_local_service
       sleep 1; service_up && echo "--- still answering" || echo "--- stopped"`,
      env,
    );
    expect(run.stderr).not.toMatch(/run\.sh:/);
    expect(run.code).toBe(0);

    const serviceData = join(data, "korvel-local-service");
    const password = readFileSync(join(serviceData, "demo-account.txt"), "utf8").trim();
    expect(password).not.toBe("");
    const [first, second] = run.stdout.split("--- again\n");
    for (const [block, state] of [
      [first, "started now; closing Korvel stops it"],
      [second, "already running; it keeps running when Korvel closes"],
    ] as const) {
      expect(block).toContain(`== local exchange service at ${origin} (${state})`);
      expect(block).toContain(`   demo account: login demo, password ${password}\n`);
      expect(block).toContain(`   service log:  ${logs}/service.log\n`);
      expect(block).toContain(`   service data: ${serviceData} (its CA: ca.pem)\n`);
    }
    // The service's own log says the same password.
    expect(readFileSync(join(logs, "service.log"), "utf8")).toContain(`demo account: demo / ${password}`);
    expect(run.stdout).toContain("--- stopped");
  }, 150_000);
});
