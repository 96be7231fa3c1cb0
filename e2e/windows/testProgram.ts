// Builds korvel.exe for a run against the local service: its origin in the settings and its
// development CA as the build's extra root (the program's TLS client trusts only the roots it
// carries). Only the settings file changes between runs, so a kept build folder relinks.
import { existsSync, readFileSync, readdirSync, writeFileSync } from "node:fs";
import { join, relative, resolve } from "node:path";
import { repoRoot, run } from "../harness";

const testBuild = resolve(repoRoot, process.env.KORVEL_WINDOWS_E2E_BUILD ?? "build/windows-e2e");

/** The page the program embeds: the page build when there is one, else the placeholder. */
export const pageDir = existsSync(join(repoRoot, "ui/dist/index.html"))
  ? join(repoRoot, "ui/dist")
  : join(repoRoot, "host/shell/assets/placeholder");

/** Every file of the embedded page, as the path the page asks for ("/assets/x.js"). */
export function pageFiles(folder = pageDir): string[] {
  const found: string[] = [];
  const walk = (dir: string) => {
    for (const entry of readdirSync(dir, { withFileTypes: true })) {
      const path = join(dir, entry.name);
      if (entry.isDirectory()) walk(path);
      else found.push(`/${relative(folder, path).split("\\").join("/")}`);
    }
  };
  walk(folder);
  return found.sort();
}

export async function buildTestProgram(origin: string, chatWidgetUrl: string, caFile: string, work: string): Promise<string> {
  const deps = process.env.KORVEL_WIN_DEPS;
  const generator = process.env.KORVEL_ASSET_GENERATOR;
  if (!deps || !generator) throw new Error("KORVEL_WIN_DEPS or KORVEL_ASSET_GENERATOR is not set: run through scripts/test-windows.sh");
  const settingsFile = join(work, "service.json");
  const base = JSON.parse(readFileSync(join(repoRoot, "config/service.json"), "utf8")) as Record<string, unknown>;
  writeFileSync(settingsFile, JSON.stringify({ ...base, origin, chatWidgetUrl, extraCaFile: caFile }, null, 2));
  await run(
    "cmake",
    [
      "-S",
      repoRoot,
      "-B",
      testBuild,
      "-G",
      "Ninja",
      "-DCMAKE_BUILD_TYPE=Release",
      `-DCMAKE_TOOLCHAIN_FILE=${join(repoRoot, "cmake/mingw-w64-x86_64.cmake")}`,
      `-DKORVEL_WIN_DEPS=${deps}`,
      `-DKORVEL_ASSET_GENERATOR=${generator}`,
      "-DKORVEL_BUILD_TESTS=OFF",
      "-DKORVEL_WINDOWS_INSTALLER=OFF",
      `-DKORVEL_SETTINGS_FILE=${settingsFile}`,
      `-DKORVEL_PAGE_DIR=${pageDir}`,
    ],
    process.env,
  );
  await run("cmake", ["--build", testBuild, "--target", "korvel", "-j", process.env.KORVEL_BUILD_JOBS ?? "2"], process.env);
  return join(testBuild, "host/shell/korvel.exe");
}
