import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { JSDOM } from "jsdom";
import { parseHtml, startTestService, type Client, type TestService } from "./harness";

let t: TestService;
beforeAll(async () => {
  t = await startTestService();
});
afterAll(() => t.stop());

async function guest(): Promise<Client> {
  const c = t.client();
  await c.bootstrap();
  return c;
}

/** Field names of an answer's errors, whatever shape they come in. */
function errorNames(answer: Record<string, unknown>): string[] {
  const source = answer.error_fields ?? answer.errors;
  if (Array.isArray(source))
    return source.map((e: Record<string, string> | string) => (typeof e === "string" ? e : (e.name ?? e.field ?? e.id!)));
  return Object.keys(source as object);
}

describe("support forms", () => {
  it.each([
    ["contactform", { name: "", email: "bad", exchange_id: "99999", text: "hi" }, ["name", "mail", "order", "message", "captcha"]],
    ["reviewsform", { name: "", email: "bad", text: "short" }, ["name", "email", "review", "captcha"]],
    ["reservform", { id: "nope", sum: "-1", email: "bad" }, ["direction_id", "amount", "mail", "captcha"]],
  ])("%s names every bad field and brings a new captcha", async (action, fields, names) => {
    const c = await guest();
    const answer = await c.action(action, { ...fields, number: "", submit: "Send" });
    expect(answer.status).toBe("error");
    expect(errorNames(answer)).toEqual(names);
    expect(answer.ncapt1).toBeTruthy();
    expect(answer.nsymb).toBeTruthy();
  });

  it.each([
    ["contactform", { name: "Li", email: "li@example.com", exchange_id: "", text: "请问到账时间？" }],
    ["reviewsform", { name: "Li", email: "li@example.com", text: "兑换很快，客服也很耐心。" }],
    ["reservform", { id: "231", sum: "500", email: "li@example.com" }],
  ])("%s accepts a complete form with the right captcha", async (action, fields) => {
    const c = await guest();
    const answer = await c.action(action, { ...fields, number: await c.freshCaptcha(), submit: "Send" });
    expect(answer.status).toBe("success");
    expect(answer.status_text).toBeTruthy();
  });

  it("pays the affiliate balance out once, to a signed-in user only", async () => {
    const c = await guest();
    expect(
      (await c.action("payoutform", { currency_id: "72", account: "TQ7eJ2m3yXH8sZ1p9cVbN4kLr6wFdA5gUt", submit: "Send" })).status,
    ).toBe("error");
    await c.login("demo", "demo-pass");
    expect(errorNames(await c.action("payoutform", { currency_id: "", account: "", submit: "Send" }))).toEqual(["paysystem", "purse"]);
    const first = await c.action("payoutform", { currency_id: "72", account: "TQ7eJ2m3yXH8sZ1p9cVbN4kLr6wFdA5gUt", submit: "Send" });
    expect(first.status).toBe("success");
    const second = await c.action("payoutform", { currency_id: "72", account: "TQ7eJ2m3yXH8sZ1p9cVbN4kLr6wFdA5gUt", submit: "Send" });
    expect(second.status).toBe("error");
  });

  it("serves contact and review pages with their forms and a captcha", async () => {
    const c = await guest();
    for (const [path, action] of [
      ["/zh/feedback/", "contactform"],
      ["/zh/reviews/", "reviewsform"],
    ]) {
      const doc = parseHtml((await c.get(path!)).body);
      const form = doc.querySelector(`form[action*='${action}']`)!;
      expect(form.querySelector('input[name="number"]')).not.toBeNull();
      expect(form.querySelectorAll(".captcha_divimg img").length).toBe(2);
    }
  });
});

type WidgetWindow = Window & {
  eval(code: string): unknown;
  tidioChatApi: { on(e: string, cb: () => void): void; show(): void; open(): void; close(): void };
};

/** Runs the widget in a blank document; opens it, closes it from its own button. */
async function runWidget(script: string): Promise<{ events: string[]; innerFrame: boolean }> {
  const dom = new JSDOM("<!DOCTYPE html><html><head></head><body></body></html>", { runScripts: "outside-only" });
  const win = dom.window as unknown as WidgetWindow;
  const ready = new Promise<void>((resolve) => win.document.addEventListener("tidioChat-ready", () => resolve()));
  win.eval(script);
  await ready;
  const events: string[] = [];
  win.tidioChatApi.on("open", () => events.push("open"));
  win.tidioChatApi.on("close", () => events.push("close"));
  const panel = win.document.getElementById("tidio-chat")!;
  const inner = panel.querySelector<HTMLIFrameElement>("iframe#tidio-chat-iframe");
  expect(panel.classList.contains("tc-open")).toBe(false);
  win.tidioChatApi.show();
  win.tidioChatApi.open();
  expect(panel.classList.contains("tc-open")).toBe(true);
  inner!.contentDocument!.querySelector<HTMLButtonElement>(".tc-close")!.click();
  expect(panel.classList.contains("tc-open")).toBe(false);
  return { events, innerFrame: inner !== null };
}

describe("live-chat stand-in", () => {
  const chatUrl = (path: string) => new URL(path, t.service.ctx.config.chatWidgetUrl).href;
  const setModes = (query: string) => fetch(chatUrl(`/__test__/chat?${query}`), { method: "POST" });

  it("serves a widget with its inner frame that fires tidioChat-ready, opens and closes with events", async () => {
    const run = await runWidget(await (await fetch(t.service.ctx.config.chatWidgetUrl)).text());
    expect(run).toEqual({ events: ["open", "close"], innerFrame: true });
  });

  it("can fail to load its script and can open without its open event", async () => {
    try {
      await setModes("script=fail");
      expect((await fetch(t.service.ctx.config.chatWidgetUrl)).status).toBe(503);
      await setModes("script=ok&openEvent=off");
      const run = await runWidget(await (await fetch(t.service.ctx.config.chatWidgetUrl)).text());
      expect(run.events).toEqual(["close"]);
    } finally {
      await setModes("script=ok&openEvent=on");
    }
  });
});

describe("support test controls", () => {
  it.each([
    ["map under error_fields", "shape=map&key=error_fields", { error_fields: { captcha: "captcha 有误", order: "order 有误" } }],
    ["names under errors", "shape=names&key=errors", { errors: ["captcha", "order"] }],
    [
      "records under errors",
      "shape=records&key=errors",
      {
        errors: [
          { name: "captcha", message: "captcha 有误" },
          { name: "order", message: "order 有误" },
        ],
      },
    ],
  ])("scripts the next refusal with field errors as a %s, then answers normally", async (_label, query, expected) => {
    const c = await guest();
    await c.request("POST", `/__test__/support/refuse?action=contactform&fields=captcha,order&${query}`);
    const refused = await c.action("contactform", {
      name: "Li",
      email: "li@example.com",
      exchange_id: "",
      text: "请问到账时间？",
      number: await c.freshCaptcha(),
      submit: "Send",
    });
    expect(refused).toMatchObject({ status: "error", ...expected });
    expect(refused.status_text).toBeUndefined();
    const next = await c.action("contactform", {
      name: "Li",
      email: "li@example.com",
      exchange_id: "",
      text: "请问到账时间？",
      number: await c.freshCaptcha(),
      submit: "Send",
    });
    expect(next.status).toBe("success");
  });

  it("keeps every submission with what was sent and how it was answered", async () => {
    const c = await guest();
    await c.request("DELETE", "/__test__/support/received");
    await c.request("POST", `/__test__/support/refuse?action=reservform&statusText=${encodeURIComponent("储备充足，无需预约")}`);
    const refused = await c.action("reservform", { id: "231", sum: "", email: "li@example.com", number: "1", submit: "Send" });
    expect(refused).toMatchObject({ status: "error", status_text: "储备充足，无需预约" });
    const list = JSON.parse((await c.get("/__test__/support/received?action=reservform")).body) as {
      received: { fields: Record<string, string>; status: string }[];
    };
    expect(list.received).toEqual([
      expect.objectContaining({ fields: { id: "231", sum: "", email: "li@example.com", number: "1", submit: "Send" }, status: "error" }),
    ]);
  });
});
