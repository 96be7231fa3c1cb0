// Chinese renders in a real typeface on a machine without CJK system fonts: the page's own
// texts and service texts draw from the bundled faces, no font is fetched from outside, and the
// box check catches the boxes that show once the bundled face is gone.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { test } from "node:test";
import { join } from "node:path";
import type { Page } from "playwright-core";
import { assertNoBoxes, boxCheckAsyncScript, boxCheckExpression } from "./boxCheck";
import type { BoxCheckResult } from "./boxCheck";
import { screenshotSizes } from "./harness";
import type { Harness } from "./harness";
import { usePageSession } from "./pageSession";

const sizes = screenshotSizes;

let harness: Harness;
let page: Page;
const fontRequests: string[] = [];

usePageSession((session) => ({ harness, page } = session), {
  onContext: (context) =>
    context.on("request", (request) => {
      if (request.resourceType() === "font") fontRequests.push(request.url());
    }),
});

function systemHasCjkFonts(): boolean {
  try {
    return execFileSync("fc-list", [":lang=zh"], { encoding: "utf8" }).trim() !== "";
  } catch {
    return false;
  }
}

async function boxCheck(): Promise<BoxCheckResult> {
  return (await page.evaluate(boxCheckExpression())) as BoxCheckResult;
}

async function signInPage(): Promise<void> {
  await page.goto(harness.pageUrl);
  await page.locator(".auth-status").getByText("欢迎使用Korvel，请登录或注册。").waitFor();
  await page.waitForFunction(() => {
    const image = document.querySelector<HTMLImageElement>('img[alt="验证码左侧数字"]');
    return !!image && image.complete;
  });
}

test("the sign-in page draws every Chinese character at all three sizes", async () => {
  await signInPage();
  for (const size of sizes) {
    await page.setViewportSize(size);
    const result = await boxCheck();
    assertNoBoxes(result, `the sign-in page at ${size.width}x${size.height}`);
    assert.ok(result.han >= 30, `only ${result.han} Han characters were checked`);
    await page.screenshot({ path: join(harness.screenshotDir, `fonts-sign-in-${size.width}x${size.height}.png`) });
  }
  await page.setViewportSize(sizes[1]!);
});

test("the WebDriver form of the check gives the same result", async () => {
  // As "execute async script" runs it: a function body whose last argument is the callback.
  const viaDriver = await page.evaluate(`new Promise((done) => (function () {${boxCheckAsyncScript()}}).call(null, done))`);
  assert.deepEqual(viaDriver, await boxCheck());
});

test("service text outside the page's own texts draws from the full face's slices", async () => {
  // Characters the page never ships, so the subset cannot hold them (the full face covers about
  // 12,000 ideographs; a rarer one such as 齉 is beyond it and would show as a box).
  const rare = "龘靐麤鑫";
  await page.evaluate((text) => {
    const line = document.createElement("p");
    line.className = "e2e-service-text";
    line.textContent = text;
    document.querySelector(".auth-copy")!.append(line);
  }, rare);
  const result = await boxCheck();
  assertNoBoxes(result, "a line of rare characters");
  const slices = fontRequests.filter((url) => /noto-sans-sc-\d+-wght-normal/.test(url));
  assert.ok(slices.length > 0, "no slice of the full face was loaded");
  await page.locator(".e2e-service-text").evaluate((line) => line.remove());
});

test("every font comes from the page's own assets", async () => {
  assert.ok(fontRequests.length > 0);
  const origin = new URL(harness.pageUrl).origin;
  const outside = fontRequests.filter((url) => new URL(url).origin !== origin);
  assert.deepEqual(outside, []);
  assert.ok(
    fontRequests.some((url) => /korvel-han-\d+-/.test(url)),
    "the page's subset face was not used",
  );
});

test("without the bundled face the box check fails", { skip: systemHasCjkFonts() && "this machine has CJK system fonts" }, async () => {
  await page.addStyleTag({ content: ':root { --cy-font-cjk: "No Such Face"; }' });
  const result = await boxCheck();
  assert.ok(result.han > 0);
  assert.ok(result.boxes.length >= result.han, `expected every Han character as a box, saw ${result.boxes.length} of ${result.han}`);
  assert.throws(() => assertNoBoxes(result, "the stripped page"), /draw as boxes/);
});
