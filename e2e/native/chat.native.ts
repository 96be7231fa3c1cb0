// End to end in the native program: the live chat from the top bar. The widget stand-in runs in
// the chat frame on the host's own chat origin (korvel://chat); the frame reports ready and
// open across origins and is shown, the page cannot look into it, and the widget's Chinese draws
// in the page's faces, which that origin serves.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { assertNoBoxes, boxCheckAsyncScript } from "../boxCheck";
import type { BoxCheckResult } from "../boxCheck";
import { demoLogin, demoPassword, waitFor } from "../harness";
import { serviceCaptchaAnswer, startNativeHarness } from "./nativeHarness";
import type { NativeHarness } from "./nativeHarness";
import type { Session } from "./webdriver";

const slow = 30_000;
let harness: NativeHarness;
let app: Session;

before(async () => {
  harness = await startNativeHarness();
});

after(async () => {
  await harness?.close();
});

async function shown(css: string, what: string): Promise<string> {
  let found: string | null = null;
  await waitFor(async () => (found = await app.find(css)) !== null, what, slow);
  return found!;
}

async function captchaAnswer(): Promise<string> {
  await waitFor(
    () =>
      app.execute<boolean>(
        `const image = document.querySelector('img[alt="验证码左侧数字"]'); return !!image && image.src.startsWith("data:");`,
      ),
    "the captcha digits",
    slow,
  );
  return serviceCaptchaAnswer(harness.service);
}

test("the live chat opens in a frame of its own origin", async () => {
  app = await harness.startApp();
  await app.type(await shown('input[autocomplete="username"]:enabled', "the account field"), demoLogin);
  await app.type(await shown('input[autocomplete="current-password"]:enabled', "the password field"), demoPassword);
  await app.type(await shown('input[aria-label="验证码答案"]:enabled', "the captcha field"), await captchaAnswer());
  await app.click(await shown("button.primary-action", "the submit button"));
  await app.click(await shown(".topbar .support-button", "the chat button"));
  await shown("section.customer-service-shell:not(.is-hidden)", "the chat shown after the widget's ready and open");
  const frame = await app.execute<{ src: string; readable: boolean }>(`
    const frame = document.querySelector("iframe.customer-service-frame");
    let readable = false;
    try { readable = frame.contentDocument !== null; } catch (e) {}
    return { src: frame.src, readable };`);
  assert.deepEqual(frame, { src: "korvel://chat/chat-frame.html", readable: false });

  // Into the chat frame, then the widget's inner document of the same origin.
  await app.switchToFrame(await shown("iframe.customer-service-frame", "the chat frame"));
  await app.switchToFrame(await shown("iframe#tidio-chat-iframe", "the widget's inner frame"));
  await shown(".tc-op", "the widget's greeting");
  assertNoBoxes(await app.executeAsync<BoxCheckResult>(boxCheckAsyncScript()), "the chat widget");
  const faces = await app.execute<string[]>(
    `return [...document.fonts].filter((face) => face.status === "loaded").map((face) => face.family.replace(/"/g, ""));`,
  );
  assert.ok(faces.includes("Noto Sans SC Variable"), JSON.stringify(faces));
  await app.switchToFrame(null);
});
