// The Windows program under wine against the stand-in web engine and the local exchange
// service: one start plays a page's life (assets, bridge calls from the top document, a frame
// and a forger, a foreign navigation, a new window, permissions, a download, a crashed page),
// a second start meanwhile hands over to the first; then starts without any engine.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { chatFrameFontFiles } from "../../ui/build/chatFrameFonts";
import { chatFrameFontsName } from "../../ui/shell/chatFrame";
import { cleanupStack, serviceControls, startLocalService } from "../harness";
import type { ServiceControls } from "../harness";
import { buildTestProgram, pageDir, pageFiles } from "./testProgram";
import { catchOpenedLinks, finished, makeRuntimeFolder, startProgram, stageBuild, userFolders, wineEnv } from "./wineHarness";
import type { StandinEvent, StandinStep } from "./wineHarness";

const appOrigin = "http://app.korvel.localhost";
const chatOrigin = "http://chat.korvel.localhost";
const chatFrame = `${chatOrigin}/chat-frame.html`;
const foreignPage = "https://example.com/elsewhere";
const newWindowPage = "https://example.com/new-window";
const unknownScreen = "/orders/no-such-screen";
const chatFrameFiles = new Set(["/chat-frame.html", "/chat-frame.js"]);
// The frame's faces: its stylesheet and one font file it names, when the page is built.
const chatFacesSheet = join(pageDir, chatFrameFontsName);
const chatFaceFiles = existsSync(chatFacesSheet) ? [chatFrameFontsName, chatFrameFontFiles(readFileSync(chatFacesSheet, "utf8"))[0]!] : [];
const slow = 180_000;

const contentTypes: Record<string, string> = {
  html: "text/html",
  js: "text/javascript",
  css: "text/css",
  json: "application/json",
  png: "image/png",
  svg: "image/svg+xml",
  woff2: "font/woff2",
};

const work = mkdtempSync(join(tmpdir(), "korvel-windows-"));
const { cleanups, close } = cleanupStack(() => rmSync(work, { recursive: true, force: true }));
let program: string;
let runtime: string;
let service: ServiceControls;
let openedLinks: string;

/** The program's data folders in the prefix: each run starts as a new user would. */
function forgetUserData(): void {
  rmSync(join(userFolders.roaming, "one.zentiro.client"), { recursive: true, force: true });
  rmSync(join(userFolders.local, "one.zentiro.client"), { recursive: true, force: true });
}

before(async () => {
  const started = await startLocalService(join(work, "service"), cleanups);
  service = serviceControls(started.origin, started.caFile);
  program = await buildTestProgram(started.origin, started.chatWidgetUrl, started.caFile, work);
  runtime = makeRuntimeFolder(join(work, "runtime"));
  openedLinks = join(work, "opened.txt");
  await catchOpenedLinks(openedLinks);
  forgetUserData();
});

after(async () => {
  await close();
});

/** The program's first way of answering a filtered request fails: no request, or no response. */
const faults = ["request", "response"] as const;
const faultyUri = (fault: string) => `${appOrigin}/faulty-${fault}.js`;
const byEvent = (events: StandinEvent[], name: string) => events.filter((event) => event.event === name);
const body = (response: Record<string, unknown>) => Buffer.from(String(response.body_base64 ?? ""), "base64");

describe("one start against the stand-in engine", () => {
  let events: StandinEvent[];
  let firstExit: number | null;
  let secondExit: number | null;
  let secondEvents: StandinEvent[];
  let secondOutput: string;
  const files = pageFiles();
  const call = (tag: string, extra: Partial<StandinStep> = {}): StandinStep => ({
    op: "post",
    tag,
    call: { cmd: "backend_request", args: { request: { method: "GET", url: `${service.origin}/?caller=${tag}` } } },
    ...extra,
  });

  before(async () => {
    const steps: StandinStep[] = [
      { op: "load" },
      ...files.map((path) => ({ op: "request", path })),
      { op: "request", path: unknownScreen },
      { op: "request", uri: chatFrame },
      { op: "request", uri: `${chatOrigin}/no-such-file.js` },
      { op: "request", uri: `${chatOrigin}/index.html` },
      ...chatFaceFiles.map((path) => ({ op: "request", uri: `${chatOrigin}/${path}` })),
      ...faults.map((fault) => ({ op: "request", uri: faultyUri(fault), fault })),
      call("top"),
      { op: "reply", tag: "top" },
      call("frame", { source: chatFrame }),
      { op: "reply", tag: "frame", expect: "none" },
      call("forged", { secret: "wrong" }),
      { op: "reply", tag: "forged", expect: "none" },
      { op: "navigate", uri: foreignPage, user: true },
      { op: "request", uri: foreignPage },
      { op: "frame_navigate", uri: chatFrame },
      { op: "frame_navigate", uri: `${appOrigin}/index.html` },
      { op: "new_window", uri: newWindowPage },
      ...[1, 2, 3, 4, 6].map((kind) => ({ op: "permission", uri: `${appOrigin}/index.html`, kind })),
      { op: "download", uri: `${appOrigin}/report.csv` },
      { op: "crash" },
      { op: "minimize" },
      { op: "mark", name: "minimized" },
      { op: "wait_restored", timeout_ms: 60_000 },
      { op: "close" },
    ];
    const first = startProgram(program, { runtime, steps, work, name: "first" });
    await first.waitForEvent((event) => event.event === "mark", "the first window minimised", slow);
    const second = startProgram(program, { runtime, steps: [{ op: "load" }], work, name: "second" });
    secondExit = await finished(second, slow);
    secondEvents = second.events();
    secondOutput = second.output();
    firstExit = await finished(first, slow);
    events = first.events();
    const errors = byEvent(events, "error");
    assert.deepEqual(errors, [], `the stand-in's script failed:\n${first.output()}`);
  });

  test("the program loads the engine from the runtime folder with its own data folder", () => {
    const [environment] = byEvent(events, "environment");
    assert.ok(environment, "the stand-in was never asked for an environment");
    assert.equal(environment.runtime_type, 1, "a fixed-version folder");
    assert.match(String(environment.user_data_folder), /\\AppData\\Local\\one\.zentiro\.client\\WebView2$/);
    assert.ok(existsSync(join(userFolders.local, "one.zentiro.client/WebView2")), "the web view's data folder is made");
  });

  test("the entry document and every asset are served from the program with their policies", () => {
    const [load] = byEvent(events, "load");
    assert.equal(load?.uri, `${appOrigin}/index.html`);
    assert.equal(load.cancelled, false);
    const setup = load.setup as { settings: Record<string, boolean>; filters: { uri: string }[]; host_objects: string[] };
    assert.deepEqual(
      { devTools: setup.settings.dev_tools, hostObjects: setup.settings.host_objects, webMessages: setup.settings.web_messages },
      { devTools: false, hostObjects: false, webMessages: true },
    );
    assert.deepEqual(setup.host_objects, []);

    const requests = byEvent(events, "request");
    const served = new Map(requests.map((event) => [String(event.uri), event.response as Record<string, unknown>]));
    const policyOf = (response: Record<string, unknown>) => (response.headers as Record<string, string>)["content-security-policy"];
    const appPolicy = policyOf(load.response as Record<string, unknown>);
    assert.match(appPolicy ?? "", /script-src 'self'/);
    assert.match(appPolicy ?? "", new RegExp(`frame-src ${chatOrigin}`));
    for (const path of files) {
      const response = served.get(`${appOrigin}${path}`)!;
      assert.equal(response?.status, 200, path);
      const headers = response.headers as Record<string, string>;
      assert.equal(headers["content-security-policy"], appPolicy, `${path} carries the page's policy`);
      assert.equal(headers["x-content-type-options"], "nosniff", path);
      if (chatFrameFiles.has(path)) {
        // The chat frame's files live on its own origin only: here they are an unknown route.
        assert.ok(body(response).equals(readFileSync(join(pageDir, "index.html"))), `${path} is not served on the app's origin`);
        continue;
      }
      assert.ok(body(response).equals(readFileSync(join(pageDir, path))), `${path} is served as built`);
      const expected = contentTypes[path.split(".").pop()!];
      if (expected) assert.ok(headers["content-type"]?.startsWith(expected), `${path}: ${headers["content-type"]}`);
    }
    // The page's own routes answer the entry document.
    const unknown = served.get(`${appOrigin}${unknownScreen}`)!;
    assert.equal(unknown.status, 200);
    assert.ok(body(unknown).equals(readFileSync(join(pageDir, "index.html"))));
  });

  // An unanswered filtered request would go to the network (the stand-in fails the script then).
  test("a request the program cannot answer as usual still gets a bare 500", () => {
    for (const fault of faults) {
      const response = byEvent(events, "request").find((event) => event.uri === faultyUri(fault))?.response as
        Record<string, unknown> | undefined;
      assert.ok(response, fault);
      assert.equal(response.status, 500, `${fault}: ${JSON.stringify(response)}`);
      assert.equal(body(response).length, 0, fault);
    }
  });

  test("the chat frame's origin is served apart, with a policy of its own", () => {
    const served = new Map(byEvent(events, "request").map((event) => [String(event.uri), event.response as Record<string, unknown>]));
    const frame = served.get(chatFrame)!;
    const missing = served.get(`${chatOrigin}/no-such-file.js`)!;
    assert.equal(missing.filtered, true, "the chat origin never reaches the network");
    assert.equal(missing.status, 404);
    assert.equal(served.get(`${chatOrigin}/index.html`)!.status, 404, "no app document on the chat origin");
    for (const path of chatFaceFiles) {
      const response = served.get(`${chatOrigin}/${path}`)!;
      assert.equal(response?.status, 200, path);
      assert.ok(body(response).equals(readFileSync(join(pageDir, path))), `${path} is served as built on the chat origin`);
    }
    if (!existsSync(join(pageDir, "chat-frame.html"))) return;
    assert.equal(frame.status, 200);
    const policy = (frame.headers as Record<string, string>)["content-security-policy"];
    assert.ok(
      policy && policy !== (byEvent(events, "load")[0]!.response as { headers: Record<string, string> }).headers["content-security-policy"],
    );
    assert.ok(body(frame).equals(readFileSync(join(pageDir, "chat-frame.html"))));
  });

  test("a backend_request from the top document reaches the service and its answer comes back", async () => {
    const reply = byEvent(events, "reply").find((event) => event.tag === "top")?.reply as
      { ok: boolean; value: { status: number; ok: boolean; finalUrl: string; body: string } } | undefined;
    assert.ok(reply, "no reply to the top document's call");
    assert.equal(reply.ok, true, JSON.stringify(reply));
    assert.equal(reply.value.status, 200);
    assert.ok(reply.value.finalUrl.startsWith(service.origin), reply.value.finalUrl);
    assert.ok(reply.value.body.length > 0);
    const log = (await service.call("requests?path=/")) as { requests: { url: string; method: string }[] };
    const callers = log.requests.map((entry) => new URL(entry.url, service.origin).searchParams.get("caller"));
    assert.ok(callers.includes("top"), JSON.stringify(log.requests));
  });

  test("calls from a frame or without the launch's secret are dropped before they run", async () => {
    const secret = byEvent(events, "post").every((event) => event.secret_found === true);
    assert.ok(secret, "the stand-in found the launch's secret in the program's script");
    for (const tag of ["frame", "forged"]) {
      const reply = byEvent(events, "reply").find((event) => event.tag === tag);
      assert.equal(reply?.reply, null, `${tag}: ${JSON.stringify(reply)}`);
    }
    const log = (await service.call("requests?path=/")) as { requests: { url: string }[] };
    const callers = log.requests.map((entry) => new URL(entry.url, service.origin).searchParams.get("caller"));
    assert.ok(!callers.includes("frame") && !callers.includes("forged"), JSON.stringify(callers));
  });

  test("a navigation to a foreign origin is cancelled before any request, new windows go to the browser", () => {
    const [navigate] = byEvent(events, "navigate");
    assert.equal(navigate?.cancelled, true);
    const foreign = byEvent(events, "request").find((event) => event.uri === foreignPage);
    assert.deepEqual(foreign?.response, { filtered: false }, "a foreign address is not answered from the program");
    // A frame holds the chat frame's document, never an app document (it would share the bridge).
    assert.deepEqual(
      byEvent(events, "frame_navigate").map((event) => [event.uri, event.cancelled]),
      [
        [chatFrame, false],
        [`${appOrigin}/index.html`, true],
      ],
    );
    const [newWindow] = byEvent(events, "new_window");
    assert.deepEqual(newWindow?.answer, { handled: true, new_window: false });
    assert.deepEqual(existsSync(openedLinks) ? readFileSync(openedLinks, "utf8").trim().split("\n") : [], [newWindowPage]);
  });

  test("permissions are denied and downloads cancelled", () => {
    const permissions = byEvent(events, "permission");
    assert.deepEqual(
      permissions.map((event) => [event.kind, (event.answer as { state: string }).state]),
      [1, 2, 3, 4, 6].map((kind) => [kind, "deny"]),
    );
    const [download] = byEvent(events, "download");
    assert.equal((download?.answer as { cancelled: boolean }).cancelled, true);
  });

  test("a crashed page is reloaded", () => {
    const [crash] = byEvent(events, "crash");
    assert.deepEqual(crash?.answer, { reloads: 1 });
  });

  test("a second start raises the first window and exits without a window of its own", () => {
    assert.equal(secondExit, 0, secondOutput);
    assert.deepEqual(byEvent(secondEvents, "controller"), [], "the second copy made a web view");
    const [minimized] = byEvent(events, "minimize");
    assert.equal((minimized?.window as { iconic: boolean }).iconic, true, "the window was minimised first");
    const [restored] = byEvent(events, "restored");
    assert.deepEqual(
      { iconic: (restored?.window as { iconic: boolean }).iconic, visible: (restored?.window as { visible: boolean }).visible },
      { iconic: false, visible: true },
    );
    assert.equal(firstExit, 0, "closing the window ends the program");
    assert.ok(byEvent(events, "done").length === 1, "the script ran to its end");
  });
});

describe("without an engine", () => {
  const cases = [
    { name: "nothing installed", runtime: undefined as string | undefined },
    { name: "an empty runtime folder", runtime: "empty" },
  ];
  for (const { name, runtime: folder } of cases) {
    test(`${name}: the program says where to get the runtime and exits non-zero`, async () => {
      const empty = join(work, "empty-runtime");
      mkdirSync(empty, { recursive: true });
      const run = startProgram(program, { runtime: folder ? empty : undefined, work, name: `missing-${folder ?? "none"}` });
      const reader = spawn("wine", [join(stageBuild, "host/tests/webview2_standin/read_message_box.exe"), "Korvel", "60000"], {
        env: wineEnv(),
        stdio: ["ignore", "pipe", "inherit"],
      });
      let boxText = "";
      reader.stdout.on("data", (chunk: Buffer) => (boxText += chunk.toString("utf8")));
      const readerExit = await new Promise<number | null>((done) => reader.on("exit", done));
      const code = await finished(run, 60_000);
      assert.equal(readerExit, 0, `no message box appeared:\n${run.output()}`);
      assert.match(boxText, /WebView2/);
      assert.match(boxText, /https:\/\/\S*microsoft\.com\S*/, "where to get it");
      assert.notEqual(code, 0);
      assert.match(run.output(), /korvel: WebView2 Runtime not found/);
    });
  }
});
