import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { inflateSync } from "node:zlib";
import { crc32 } from "../src/png";
import { parseHtml, startTestService, type Answer, type TestService } from "./harness";

let t: TestService;
beforeAll(async () => {
  t = await startTestService();
});
afterAll(() => t.stop());

/** Width, height and the decoded scanlines of a PNG, checking every chunk CRC on the way. */
function readPng(data: Buffer): { width: number; height: number; raw: Buffer } {
  expect(data.subarray(0, 8)).toEqual(Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]));
  let pos = 8;
  let width = 0;
  let height = 0;
  const idat: Buffer[] = [];
  while (pos < data.length) {
    const len = data.readUInt32BE(pos);
    const type = data.toString("ascii", pos + 4, pos + 8);
    const body = data.subarray(pos + 8, pos + 8 + len);
    expect(data.readUInt32BE(pos + 8 + len)).toBe(crc32(data.subarray(pos + 4, pos + 8 + len)));
    if (type === "IHDR") [width, height] = [body.readUInt32BE(0), body.readUInt32BE(4)];
    if (type === "IDAT") idat.push(body);
    pos += 12 + len;
  }
  return { width, height, raw: inflateSync(Buffer.concat(idat)) };
}

describe("visit and entry page", () => {
  it("gives a visitor cookie and an action link with a non-empty yid joined by &amp;", async () => {
    const c = t.client();
    const res = await c.get("/zh/");
    expect(res.status).toBe(200);
    expect(res.setCookies.some((s) => /^zt_visitor=[0-9a-f]+;.*expires=.*Max-Age=\d+.*path=\//i.test(s))).toBe(true);
    const link = /premium_site_action-[^"'<>]+/.exec(res.body)![0];
    expect(link).toMatch(/\?meth=get&amp;yid=[0-9a-f]+&amp;ynd=0&amp;/);
    const second = await c.get("/zh/");
    expect(second.setCookies).toEqual([]);
    expect(/yid=([0-9a-f]+)/.exec(second.body)![1]).toBe(/yid=([0-9a-f]+)/.exec(res.body)![1]);
  });

  it("switches the language with a 302 to return_url and two cookies folded in one header", async () => {
    const c = t.client();
    await c.bootstrap();
    const res = await c.get(
      `/premium_site_action-set_site_lang.html?meth=get&yid=${c.yid}&ynd=0&lang=zh&return_url=${encodeURIComponent(t.origin + "/zh/")}`,
    );
    expect(res.status).toBe(302);
    expect(res.headers.location).toBe(`${t.origin}/zh/`);
    const folded = (res.headers["set-cookie"] as string[]).find((v) => v.startsWith("zt_lang=zh"))!;
    expect(folded).toMatch(/expires=\w{3}, \d\d \w{3} \d{4}.*, zt_lang_set=\d+;/);
    expect(c.jar.get("zt_lang")).toBe("zh");
  });

  it("sends a return_url off the service back to the home page", async () => {
    const c = t.client();
    await c.bootstrap();
    const res = await c.get(
      `/premium_site_action-set_site_lang.html?meth=get&yid=${c.yid}&ynd=0&lang=zh&return_url=https%3A%2F%2Fevil.example%2F`,
    );
    expect(res.headers.location).toBe("/zh/");
  });

  it.each([
    ["plain http", { plain: true }],
    ["the bare domain", { host: "zentiro.localhost" }],
    ["the www host", { host: "www.zentiro.localhost" }],
  ])("redirects %s to the origin with its port", async (_name, opts) => {
    const res = await t.client().request("GET", "/zh/account/?a=1", opts);
    expect(res.status).toBe(301);
    expect(res.headers.location).toBe(`${t.origin}/zh/account/?a=1&rid=03593`);
  });

  it("compresses pages for a client that accepts br or gzip", async () => {
    const c = t.client();
    const br = await c.request("GET", "/zh/", { headers: { "accept-encoding": "br" } });
    expect(br.headers["content-encoding"]).toBe("br");
    expect(br.body).toContain("<!DOCTYPE html>");
    const gz = await c.request("GET", "/zh/", { headers: { "accept-encoding": "gzip" } });
    expect(gz.headers["content-encoding"]).toBe("gzip");
    const none = await c.request("GET", "/zh/", { headers: { "accept-encoding": "identity" } });
    expect(none.headers["content-encoding"]).toBeUndefined();
  });

  it("records the referral id only with a visit's first request", async () => {
    const withRef = t.client();
    await withRef.request("GET", "/zh/?rid=77777", { referral: false });
    const late = t.client();
    await late.request("GET", "/zh/", { referral: false });
    await late.request("GET", "/zh/?rid=77777", { referral: false });
    const visits = t.service.ctx.store.data.visits;
    expect(visits[withRef.jar.get("zt_visitor")!]!.referral).toBe("77777");
    expect(visits[late.jar.get("zt_visitor")!]!.referral).toBeNull();
  });

  it("refuses an action whose yid is not the visit's", async () => {
    const c = t.client();
    await c.bootstrap();
    c.yid = "0000000000";
    const answer = await c.action("captcha_reload", { have: "reload" });
    expect(answer.status).toBe("error");
    expect(answer.ncapt1).toBeUndefined();
  });
});

describe("captcha", () => {
  it("answers captcha_reload with two digit PNGs and an operator that match the visit's challenge", async () => {
    const c = t.client();
    await c.bootstrap();
    const answer = await c.action<{ ncapt1: string; ncapt2: string; nsymb: string }>("captcha_reload", { have: "reload" });
    const challenge = JSON.parse((await c.get(`/__test__/captcha?yid=${c.yid}`)).body) as {
      left: number;
      right: number;
      symbol: string;
      answer: number;
    };
    expect(answer.nsymb).toBe(challenge.symbol);
    expect(["+", "−", "×"]).toContain(answer.nsymb);
    const apply = { "+": (a: number, b: number) => a + b, "−": (a: number, b: number) => a - b, "×": (a: number, b: number) => a * b }[
      challenge.symbol
    ]!;
    expect(apply(challenge.left, challenge.right)).toBe(challenge.answer);
    const src = /src="([^"]+)"/.exec(answer.ncapt1)![1]!.replace(/&amp;/g, "&");
    const img = await c.get(src);
    expect(img.headers["content-type"]).toBe("image/png");
    const png = readPng(img.raw);
    expect(png.raw.length).toBe((png.width * 3 + 1) * png.height);
  });

  it("writes slashes JSON-escaped, as the service's PHP does", async () => {
    const c = t.client();
    await c.bootstrap();
    const res = await c.request("POST", `/premium_site_action-captcha_reload.html?meth=post&yid=${c.yid}&ynd=0&lang=zh`, {
      body: "have=reload",
    });
    expect(res.body).toContain("\\/wp-content\\/plugins\\/captcha\\/img\\/");
  });

  it("draws different pictures for different digits", async () => {
    const c = t.client();
    await c.bootstrap();
    const seen = new Map<number, string>();
    for (let i = 0; i < 12 && seen.size < 2; i++) {
      const a = await c.action<{ ncapt1: string }>("captcha_reload", { have: "reload" });
      const { left } = JSON.parse((await c.get(`/__test__/captcha?yid=${c.yid}`)).body) as { left: number };
      const src = /src="([^"?]+)/.exec(a.ncapt1)![1]!;
      seen.set(left, readPng((await c.get(src)).raw).raw.toString("base64"));
    }
    const [x, y] = [...seen.values()];
    expect(seen.size).toBe(2);
    expect(x).not.toBe(y);
  });
});

describe("accounts", () => {
  it("refuses a wrong captcha with the captcha field and gives a new captcha", async () => {
    const c = t.client();
    await c.bootstrap();
    const right = await c.freshCaptcha();
    const answer = await c.action("loginform", {
      logmail: "demo",
      pass: "demo-pass",
      user_pin: "",
      number: String(Number(right) + 1),
      submit: "Sign in",
    });
    expect(answer).toMatchObject({ status: "error", error_fields: { captcha: expect.any(String) } });
    expect(answer.ncapt1).toMatch(/^\/wp-content\/plugins\/captcha\/img\/[0-9a-f]+\.png$/);
    expect(answer.nsymb).toBeTruthy();
  });

  it("refuses a wrong password with an HTML status text and no session", async () => {
    const c = t.client();
    await c.bootstrap();
    const answer = await c.login("demo", "wrong");
    expect(answer.status).toBe("error");
    expect(answer.status_text).toMatch(/<strong>/);
    expect(c.jar.has("zt_auth")).toBe(false);
  });

  it("signs in, shows the account form, and signs out with a redirect that expires the session", async () => {
    const c = t.client();
    await c.bootstrap();
    const guest = parseHtml((await c.get("/zh/account/")).body);
    expect(guest.querySelector("form[action*='accountform']")).toBeNull();
    expect(guest.querySelector('input[name="last_name"], input[name="first_name"], input[name="user_passport"]')).toBeNull();

    const answer = await c.login("demo", "demo-pass");
    expect(answer.status).toBe("success");
    expect(c.jar.has("zt_auth")).toBe(true);
    const doc = parseHtml((await c.get("/zh/account/")).body);
    const form = doc.querySelector("form[action*='accountform']")!;
    expect(form).not.toBeNull();
    expect(doc.querySelector(".toplink_userlogin")!.textContent).toBe("demo");
    const login = form.querySelector<HTMLInputElement>('input[name="login"]')!;
    expect(login.disabled).toBe(true);
    expect(login.value).toBe("demo");
    for (const name of ["last_name", "first_name", "second_name", "user_phone", "user_telegram", "user_passport"]) {
      expect(form.querySelector(`input[name="${name}"]`), name).not.toBeNull();
    }
    const logoutHref = doc.querySelector<HTMLAnchorElement>("a[href*='premium_site_action-logout.html']")!.getAttribute("href")!;
    const out = await c.get(logoutHref);
    expect(out.status).toBe(302);
    expect(c.jar.has("zt_auth")).toBe(false);
    expect(parseHtml((await c.get("/zh/account/")).body).querySelector("form[action*='accountform']")).toBeNull();
  });

  it("saves the profile through accountform and reports bad fields by name", async () => {
    const c = t.client();
    await c.bootstrap();
    expect((await c.action("accountform", { last_name: "x" })).status).toBe("error");
    await c.login("demo", "demo-pass");
    const bad = await c.action<{ status: string; errors: { name: string }[] }>("accountform", { user_phone: "abc", user_passport: "!" });
    expect(bad.status).toBe("error");
    expect(bad.errors.map((e) => e.name)).toEqual(["user_phone", "passport"]);
    const ok = await c.action("accountform", {
      login: "demo",
      last_name: "李",
      first_name: "雷",
      second_name: "",
      user_phone: "+8613900000000",
      user_telegram: "@demo_user",
      user_passport: "E12345678",
    });
    expect(ok.status).toBe("success");
    const form = parseHtml((await c.get("/zh/account/")).body).querySelector("form[action*='accountform']")!;
    expect(form.querySelector<HTMLInputElement>('input[name="last_name"]')!.value).toBe("李");
    expect(form.querySelector<HTMLInputElement>('input[name="user_passport"]')!.value).toBe("E12345678");
  });

  it("registers with the visit's referral, reporting each bad field in the service's names", async () => {
    const c = t.client();
    await c.bootstrap();
    const bad = await c.action<{ status: string; errors: Record<string, string>[] }>("registerform", {
      login: "x",
      email: "nope",
      pass: "123",
      pass2: "456",
      number: await c.freshCaptcha(),
      check_rule: "0",
      rid: "03593",
      submit: "Sign up",
    });
    expect(bad.status).toBe("error");
    expect(bad.errors.map((e) => e.name ?? e.field ?? e.id)).toEqual(["username", "email", "password", "confirm_password", "rule"]);
    const wrongCaptcha = await c.action("registerform", { login: "newbie", number: "-1" });
    expect(wrongCaptcha.error_fields).toEqual(["captcha"]);
    const ok = await c.action("registerform", {
      login: "newbie",
      email: "newbie@example.com",
      pass: "secret1",
      pass2: "secret1",
      number: await c.freshCaptcha(),
      check_rule: "1",
      rid: "03593",
      submit: "Sign up",
    });
    expect(ok.status).toBe("success");
    expect(t.service.ctx.store.data.users.newbie!.referrer).toBe("03593");
    expect((await c.login("newbie", "secret1")).status).toBe("success");
  });

  it("answers lostpass1 alike for known and unknown addresses, mailing only a known one", async () => {
    const c = t.client();
    await c.bootstrap();
    const bad = await c.action<{ error_fields: { field: string }[] }>("lostpass1", { email: "x", number: "", submit: "Send" });
    expect(bad.error_fields.map((e) => e.field)).toEqual(["email", "captcha"]);
    const known = await c.action("lostpass1", { email: "demo@zentiro.localhost", number: await c.freshCaptcha(), submit: "Send" });
    const unknown = await c.action("lostpass1", { email: "nobody@example.com", number: await c.freshCaptcha(), submit: "Send" });
    expect(known.status).toBe("success");
    expect(unknown.status_text).toBe(known.status_text);
    const mail = JSON.parse((await c.get("/__test__/mail?to=demo@zentiro.localhost")).body) as { mail: { text: string }[] };
    expect(mail.mail.at(-1)!.text).toMatch(/\/zh\/lostpass\/\?key=[0-9a-f]+/);
  });
});

describe("test controls", () => {
  it.each([
    ["not-json", (a: Answer) => expect(() => JSON.parse(a.body)).toThrow()],
    ["oversize", (a: Answer) => expect(a.raw.length).toBeGreaterThan(5 * 1024 * 1024)],
  ])("answers the %s fault with status 200", async (kind, check) => {
    const c = t.client();
    await c.request("POST", "/__test__/faults", { body: `path=/premium_site_action-${kind}.html&kind=${kind}&times=1` });
    const answer = await c.get(`/premium_site_action-${kind}.html`);
    expect(answer.status).toBe(200);
    check(answer);
  });

  it.each([
    ["", undefined],
    ["application/octet-stream", "application/octet-stream"],
  ])("answers a status fault with the Content-Type %j", async (contentType, expected) => {
    const c = t.client();
    await c.request("POST", "/__test__/faults", {
      body: `path=/zh/typed/&kind=status&status=200&body=x&contentType=${encodeURIComponent(contentType)}&times=1`,
    });
    const answer = await c.get("/zh/typed/");
    expect([answer.status, answer.body, answer.headers["content-type"]]).toEqual([200, "x", expected]);
  });

  it("stalls a path until the client gives up", async () => {
    const c = t.client();
    await c.request("POST", "/__test__/faults", { body: "path=/zh/stalled/&kind=stall&times=1" });
    await expect(c.request("GET", "/zh/stalled/", { timeoutMs: 300 })).rejects.toThrow("timed out");
  });

  it("plays scripted faults on a path and logs requests", async () => {
    const c = t.client();
    await c.request("POST", "/__test__/faults", { body: "path=/zh/faulty/&kind=status&status=503&times=1" });
    expect((await c.get("/zh/faulty/")).status).toBe(503);
    expect((await c.get("/zh/faulty/")).status).toBe(404);
    await c.request("POST", "/__test__/faults", { body: "path=/zh/loop/&kind=redirect-loop" });
    const loop = await c.get("/zh/loop/");
    expect(loop.status).toBe(302);
    expect(loop.headers.location).toBe("/zh/loop/?rid=03593");
    await c.request("POST", "/__test__/faults", { body: "path=/zh/dropped/&kind=drop" });
    await expect(c.get("/zh/dropped/")).rejects.toThrow();
    await c.request("DELETE", "/__test__/faults");
    const log = JSON.parse((await c.get("/__test__/requests?path=/zh/faulty/")).body) as {
      requests: { status: number; headers: Record<string, string> }[];
    };
    expect(log.requests.map((r) => r.status)).toEqual([503, 404]);
    expect(log.requests[0]!.headers["x-requested-with"]).toBe("XMLHttpRequest");
  });

  it("logs cookies and credentials by name only", async () => {
    const c = t.client();
    await c.request("DELETE", "/__test__/requests");
    await c.request("GET", "/zh/logged/", {
      headers: { cookie: "sid=secret-sid; zt_lang=zh", authorization: "Basic c2VjcmV0", "proxy-authorization": "Basic c2VjcmV0" },
    });
    const body = (await c.get("/__test__/requests?path=/zh/logged/")).body;
    const headers = (JSON.parse(body) as { requests: { headers: Record<string, string> }[] }).requests[0]!.headers;
    expect([headers.cookie, headers.authorization, headers["proxy-authorization"]]).toEqual(["sid; zt_lang", "(hidden)", "(hidden)"]);
    expect(body).not.toMatch(/secret-sid|c2VjcmV0|=zh/);
  });
});
