// What the Chromium end-to-end files share: a harness with one browser profile and page, the
// host's backend calls as the bridge server saw them, the captcha answer of the current visit,
// and screenshots at the harness's window sizes.
import assert from "node:assert/strict";
import { join } from "node:path";
import { after, before } from "node:test";
import type { BrowserContext, Page } from "playwright-core";
import { assertNoBoxes, boxCheckExpression } from "./boxCheck";
import type { BoxCheckResult } from "./boxCheck";
import { screenshotSizes, startHarness } from "./harness";
import type { Harness, HarnessOptions } from "./harness";

export interface PageSession {
  harness: Harness;
  context: BrowserContext;
  page: Page;
}

export interface PageSessionOptions extends HarnessOptions {
  /** Called on the fresh profile before its page opens, e.g. to record requests. */
  onContext?: (context: BrowserContext) => void;
}

/**
 * Registers the file's hooks: before its tests a harness, a fresh browser profile and its page
 * are started and handed to `opened`; after them the harness closes.
 */
export function usePageSession(opened: (session: PageSession) => void, options: PageSessionOptions = {}): void {
  let harness: Harness | undefined;
  before(async () => {
    const { onContext, ...harnessOptions } = options;
    harness = await startHarness(harnessOptions);
    const context = await harness.newBrowser();
    onContext?.(context);
    const page = await context.newPage();
    console.log(`screenshots: ${harness.screenshotDir}`);
    opened({ harness, context, page });
  });
  after(async () => {
    await harness?.close();
  });
}

/** The URLs of the page's backend requests, oldest first. */
export function listBackendUrls(harness: Harness): string[] {
  return harness.server.calls.filter((call) => call.cmd === "backend_request").map((call) => (call.args.request as { url: string }).url);
}

// The visit parameter of the page's newest action call names the visit whose captcha it shows.
function currentYid(harness: Harness): string {
  const urls = listBackendUrls(harness).filter((url) => url.includes("yid="));
  assert.ok(urls.length > 0, "the page has made no action call yet");
  return new URL(urls[urls.length - 1]!, "https://x.invalid").searchParams.get("yid")!;
}

export interface CaptchaWait {
  /** Also wait until the refresh button is usable again (a fetch has finished). */
  refreshReady?: boolean;
}

/** Waits until the captcha images are shown as data: URLs. */
export async function waitForCaptcha(page: Page, { refreshReady = false }: CaptchaWait = {}): Promise<void> {
  await page.waitForFunction((withRefresh) => {
    const image = document.querySelector<HTMLImageElement>('img[alt="验证码左侧数字"]');
    if (!image || !image.src.startsWith("data:")) return false;
    if (!withRefresh) return true;
    const refresh = document.querySelector<HTMLButtonElement>(".captcha-panel button");
    return !!refresh && !refresh.disabled;
  }, refreshReady);
}

/** The answer to the captcha on screen, from the service's test control. */
export async function readCaptchaAnswer(harness: Harness, page: Page, wait: CaptchaWait = {}): Promise<string> {
  await waitForCaptcha(page, wait);
  const answer = (await harness.service.call(`captcha?yid=${encodeURIComponent(currentYid(harness))}`)) as { answer?: unknown };
  assert.notEqual(answer.answer, undefined, `no captcha answer: ${JSON.stringify(answer)}`);
  return String(answer.answer);
}

export interface ScreenshotOptions {
  /** Scrolled into view at each size before the picture. */
  focus?: string;
  /** Fail on characters drawn as boxes at each size. */
  boxCheck?: boolean;
}

/** Pictures `<name>-<width>x<height>.png` at every size, then leaves the middle size set. */
export async function takeScreenshots(harness: Harness, page: Page, name: string, options: ScreenshotOptions = {}): Promise<void> {
  for (const size of screenshotSizes) {
    await page.setViewportSize(size);
    if (options.focus) await page.locator(options.focus).first().scrollIntoViewIfNeeded();
    await page.waitForTimeout(150);
    if (options.boxCheck) {
      assertNoBoxes((await page.evaluate(boxCheckExpression())) as BoxCheckResult, `${name} at ${size.width}x${size.height}`);
    }
    await page.screenshot({ path: join(harness.screenshotDir, `${name}-${size.width}x${size.height}.png`) });
  }
  await page.setViewportSize(screenshotSizes[1]);
}
