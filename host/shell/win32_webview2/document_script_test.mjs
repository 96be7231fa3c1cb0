// The WebView2 document-start script in Node, with a stand-in for the engine's window: the
// bridge exists only in the app's top document, calls leave through the engine's own
// postMessage with the secret, replies settle the right call, notifications go to the host.
// Usage: node document_script_test.mjs <korvel_webview2_script_dump>
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";

const origin = "http://app.korvel.localhost";
const secret = "0123456789abcdef0123456789abcdef";
const script = execFileSync(process.argv[2], [secret, origin], { encoding: "utf8" });

// A fresh window: a document, the engine's message channel, the location and the frame depth.
function load({ at = origin, framed = false } = {}) {
  const posted = [];
  const listeners = [];
  const webview = {
    postMessage: (text) => posted.push(text),
    addEventListener: (type, f) => type === "message" && listeners.push(f),
  };
  const win = { document: new EventTarget(), location: { origin: at }, chrome: { webview }, addEventListener() {} };
  win.window = win;
  win.top = framed ? {} : win;
  const run = new Function("window", "document", "location", "chrome", `with (window) {${script}}`);
  run(win, win.document, win.location, win.chrome);
  const reply = (message) => listeners.forEach((f) => f({ data: JSON.stringify(message) }));
  return { win, webview, posted, reply };
}

const tick = () => new Promise((done) => setTimeout(done, 20));

// The secret sits in the script where the stand-in engine finds it.
assert.match(script, new RegExp(`const secret = "${secret}";`));

// No bridge for a frame or another origin.
assert.equal(load({ framed: true }).win.__KORVEL_BRIDGE__, undefined);
assert.equal(load({ at: "https://evil.example" }).win.__KORVEL_BRIDGE__, undefined);

const page = load();
assert.equal(page.win.__korvelReply, undefined, "the reply function stays in the closure");
// A page script replacing the engine's function later sees nothing.
page.webview.postMessage = () => assert.fail("the replaced postMessage was used");
const ok = page.win.__KORVEL_BRIDGE__.invoke("backend_session_state", {});
const failed = page.win.__KORVEL_BRIDGE__.invoke("reset_backend_session");
await tick();
assert.equal(page.posted.length, 2);
const calls = page.posted.map((text) => JSON.parse(text));
for (const call of calls) assert.deepEqual([call.secret, call.kind], [secret, "call"]);
const [first, second] = calls.map((call) => JSON.parse(call.call));
assert.deepEqual([first.cmd, first.args, second.cmd, second.args], ["backend_session_state", {}, "reset_backend_session", {}]);
assert.match(first.id, /^[0-9a-f]{32}$/);
const refused = assert.rejects(failed, (error) => error === "boom");
page.reply({ id: second.id, ok: false, error: "boom" });
page.reply({ id: first.id, ok: true, value: { signedIn: false } });
assert.deepEqual(await ok, { signedIn: false });
await refused;

// Order notifications: granted to the page, posted to the host.
assert.equal(page.win.Notification.permission, "granted");
assert.equal(await page.win.Notification.requestPermission(), "granted");
new page.win.Notification("订单状态", { body: "已完成", tag: "korvel-order-status" });
assert.deepEqual(JSON.parse(page.posted[2]), { secret, kind: "notify", title: "订单状态", body: "已完成" });

console.log("document script: ok");
process.exit(0);
