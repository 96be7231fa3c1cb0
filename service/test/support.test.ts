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
  if (Array.isArray(source)) return source.map((e: Record<string, string> | string) => (typeof e === "string" ? e : e.name ?? e.field ?? e.id!));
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
    expect((await c.action("payoutform", { currency_id: "72", account: "TQ7eJ2m3yXH8sZ1p9cVbN4kLr6wFdA5gUt", submit: "Send" })).status).toBe("error");
    await c.login("demo", "demo-pass");
    expect(errorNames(await c.action("payoutform", { currency_id: "", account: "", submit: "Send" }))).toEqual(["paysystem", "purse"]);
    const first = await c.action("payoutform", { currency_id: "72", account: "TQ7eJ2m3yXH8sZ1p9cVbN4kLr6wFdA5gUt", submit: "Send" });
    expect(first.status).toBe("success");
    const second = await c.action("payoutform", { currency_id: "72", account: "TQ7eJ2m3yXH8sZ1p9cVbN4kLr6wFdA5gUt", submit: "Send" });
    expect(second.status).toBe("error");
  });

  it("serves contact and review pages with their forms and a captcha", async () => {
    const c = await guest();
    for (const [path, action] of [["/zh/feedback/", "contactform"], ["/zh/reviews/", "reviewsform"]]) {
      const doc = parseHtml((await c.get(path!)).body);
      const form = doc.querySelector(`form[action*='${action}']`)!;
      expect(form.querySelector('input[name="number"]')).not.toBeNull();
      expect(form.querySelectorAll(".captcha_divimg img").length).toBe(2);
    }
  });
});

describe("live-chat stand-in", () => {
  it("serves a widget that fires tidioChat-ready, opens and closes with events", async () => {
    const script = await (await fetch(t.service.ctx.config.chatWidgetUrl)).text();
    const dom = new JSDOM("<!DOCTYPE html><html><head></head><body></body></html>", { runScripts: "outside-only" });
    const win = dom.window as unknown as Window & { eval(code: string): unknown; tidioChatApi: { on(e: string, cb: () => void): void; show(): void; open(): void; close(): void } };
    const ready = new Promise<void>((resolve) => win.document.addEventListener("tidioChat-ready", () => resolve()));
    win.eval(script);
    await ready;
    const events: string[] = [];
    win.tidioChatApi.on("open", () => events.push("open"));
    win.tidioChatApi.on("close", () => events.push("close"));
    const panel = win.document.getElementById("tidio-chat")!;
    expect(panel.classList.contains("tc-open")).toBe(false);
    win.tidioChatApi.show();
    win.tidioChatApi.open();
    expect(panel.classList.contains("tc-open")).toBe(true);
    panel.querySelector<HTMLButtonElement>(".tc-close")!.click();
    expect(panel.classList.contains("tc-open")).toBe(false);
    expect(events).toEqual(["open", "close"]);
  });
});
