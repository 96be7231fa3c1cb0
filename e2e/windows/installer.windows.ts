// The installer's round trip under wine: a silent install for the user, the files, the
// Start-menu entry and the uninstall entry in place, the installed program starting against
// the stand-in engine, and a silent uninstall that takes the program and keeps the user's data.
import assert from "node:assert/strict";
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir, userInfo } from "node:os";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { repoRoot, run, waitFor } from "../harness";
import { finished, makeRuntimeFolder, stageBuild, startProgram, userFolders, wineEnv } from "./wineHarness";

// The product's version, as the build names the installer.
const version = /project\(korvel VERSION ([\d.]+)/.exec(readFileSync(join(repoRoot, "CMakeLists.txt"), "utf8"))![1]!;
const setup = join(stageBuild, `korvel-setup-${version}.exe`);
const installDir = join(userFolders.local, "Programs/Korvel");
const shortcut = join(userFolders.roaming, "Microsoft/Windows/Start Menu/Programs/Korvel.lnk");
const uninstallKey = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\one.zentiro.client";
const cookieFile = join(userFolders.roaming, "one.zentiro.client/zentiro-cookies.txt");
const engineProfile = join(userFolders.local, "one.zentiro.client/WebView2/profile.marker");

const work = mkdtempSync(join(tmpdir(), "korvel-installer-"));

async function uninstallEntry(): Promise<string | null> {
  try {
    await run("sh", ["-c", `wine reg query '${uninstallKey}' > '${join(work, "reg.txt")}' 2>/dev/null`], wineEnv());
    return readFileSync(join(work, "reg.txt"), "utf8").replaceAll("\r", "");
  } catch {
    return null;
  }
}

before(async () => {
  assert.ok(existsSync(setup), `${setup} is missing: build the Windows stage first`);
  rmSync(installDir, { recursive: true, force: true });
  rmSync(shortcut, { force: true });
  // A user who has used the program before: a cookie file and the engine's profile.
  for (const file of [cookieFile, engineProfile]) {
    mkdirSync(join(file, ".."), { recursive: true });
    writeFileSync(file, "kept\n");
  }
});

after(() => rmSync(work, { recursive: true, force: true }));

test("a silent install for the user, the installed program starting, a silent uninstall keeping the data", async () => {
  await run("wine", [setup, "/S"], wineEnv());

  assert.deepEqual(readdirSync(installDir).sort(), ["korvel.exe", "uninstall.exe"], "only the program and its uninstaller");
  assert.ok(readFileSync(join(installDir, "korvel.exe")).equals(readFileSync(join(stageBuild, "host/shell/korvel.exe"))));
  // The shortcut's link target is stored as the plain Windows path.
  const installedPath = `C:\\users\\${userInfo().username}\\AppData\\Local\\Programs\\Korvel\\korvel.exe`;
  assert.ok(readFileSync(shortcut).toString("latin1").includes(installedPath), "the Start-menu entry starts the program");
  const entry = await uninstallEntry();
  assert.ok(entry, "no uninstall entry for the user");
  for (const [name, value] of [
    ["DisplayName", "Korvel"],
    ["DisplayVersion", version],
    ["Publisher", "zentiro"],
    ["UninstallString", `"C:\\users\\${userInfo().username}\\AppData\\Local\\Programs\\Korvel\\uninstall.exe"`],
  ]) {
    assert.match(entry, new RegExp(`${name}\\s+REG_SZ\\s+${value!.replace(/[\\.]/g, "\\$&")}\\n`), name);
  }

  const started = startProgram(join(installDir, "korvel.exe"), {
    runtime: makeRuntimeFolder(join(work, "runtime")),
    steps: [{ op: "load" }, { op: "close" }],
    work,
    name: "installed",
  });
  assert.equal(await finished(started, 120_000), 0, started.output());
  const load = started.events().find((event) => event.event === "load");
  assert.equal((load?.response as { status?: number } | undefined)?.status, 200, "the installed program serves its page");

  await run("wine", [join(installDir, "uninstall.exe"), "/S"], wineEnv());
  // The uninstaller runs on from a copy of itself, so the files go a moment later.
  await waitFor(() => !existsSync(installDir), "the program folder to go", 60_000);
  assert.ok(!existsSync(shortcut), "the Start-menu entry is removed");
  assert.equal(await uninstallEntry(), null, "the uninstall entry is removed");
  assert.equal(readFileSync(cookieFile, "utf8"), "kept\n", "the cookie file stays");
  assert.equal(readFileSync(engineProfile, "utf8"), "kept\n", "the web view's profile stays");
});
