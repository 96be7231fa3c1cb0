import { afterAll, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { Canvas } from "../src/png";
import { unverifiedWords, verifiedWords } from "../src/accounts/wallets";
import { type Client, parseHtml, startTestService, type TestService } from "./harness";

let t: TestService;
let c: Client;
let n = 0;
beforeAll(async () => {
  t = await startTestService(["--review-delay", "60000"]);
});
afterAll(() => t.stop());

/** A fresh signed-in user for each test, so tests do not share account state. */
beforeEach(async () => {
  c = t.client();
  await c.bootstrap();
  const login = `user${++n}`;
  const reg = await c.action("registerform", {
    login,
    email: `${login}@example.com`,
    pass: "secret1",
    pass2: "secret1",
    number: await c.freshCaptcha(),
    check_rule: "1",
    rid: "03593",
    submit: "Sign up",
  });
  expect(reg.status).toBe("success");
  expect((await c.login(login, "secret1")).status).toBe("success");
});

const advance = (ms: number) => c.request("POST", `/__test__/clock?advance=${ms}`);
const page = async (path: string) => parseHtml((await c.get(path)).body);
const png = new Canvas(4, 4).toPng();

describe("security page", () => {
  it("shows the settings in the selectors the client reads and saves them", async () => {
    let doc = await page("/zh/security/");
    const form = doc.querySelector("form.ajax_post_form")!;
    expect(form.getAttribute("action")).toContain("premium_site_action-securityform.html");
    for (const name of ["pass", "pass2", "sec_lostpass", "alogs_email", "email_login", "enable_ips"]) {
      const el = form.querySelector(`[name="${name}"]`)!;
      expect(el.closest(".form_field_line")!.querySelector("label")!.textContent!.trim(), name).toMatch(/:$/);
    }
    // Recovery is on by default, shown as an unmarked first option "1".
    const lostpass = form.querySelector<HTMLSelectElement>('select[name="sec_lostpass"]')!;
    expect(lostpass.querySelector("option[selected]")).toBeNull();
    expect(lostpass.querySelector("option")!.value).toBe("1");

    const saved = await c.action("securityform", {
      pass: "",
      pass2: "",
      sec_lostpass: "0",
      alogs_email: "1",
      email_login: "0",
      enable_ips: "127.0.0.1, 10.0.0.1",
    });
    expect(saved.status).toBe("success");
    doc = await page("/zh/security/");
    expect(doc.querySelector<HTMLSelectElement>('select[name="sec_lostpass"]')!.value).toBe("0");
    expect(doc.querySelector<HTMLSelectElement>('select[name="alogs_email"]')!.value).toBe("1");
    expect(doc.querySelector('textarea[name="enable_ips"]')!.textContent).toBe("127.0.0.1\n10.0.0.1");
  });

  it.each([
    [{ pass: "abcdef", pass2: "abcdeg" }, "confirm_password"],
    [{ pass: "abc", pass2: "abc" }, "password"],
    [{ enable_ips: "1.2.3" }, "allowed_ips"],
    [{ enable_ips: "10.0.0.1" }, "allowed_ips"], // would lock the user out
  ])("refuses %o with the error field %s", async (fields, errorField) => {
    const answer = await c.action<{ status: string; error_fields: Record<string, string> }>("securityform", {
      pass: "",
      pass2: "",
      ...fields,
    });
    expect(answer.status).toBe("error");
    expect(Object.keys(answer.error_fields)).toEqual([errorField]);
  });

  it("asks for the mailed PIN at sign-in once the e-mail PIN is on", async () => {
    await c.action("securityform", {
      pass: "newpass1",
      pass2: "newpass1",
      sec_lostpass: "1",
      alogs_email: "0",
      email_login: "1",
      enable_ips: "",
    });
    const login = `user${n}`;
    const other = t.client();
    await other.bootstrap();
    const first = await other.login(login, "newpass1");
    expect(first).toMatchObject({ status: "error", error_fields: { user_pin: expect.any(String) } });
    const mail = JSON.parse((await other.get(`/__test__/mail?to=${login}@example.com`)).body) as { mail: { text: string }[] };
    const pin = /(\d{6})/.exec(mail.mail.at(-1)!.text)![1]!;
    const wrong = await other.action("loginform", {
      logmail: login,
      pass: "newpass1",
      user_pin: "000000",
      number: await other.freshCaptcha(),
      submit: "Sign in",
    });
    expect(wrong.status).toBe("error");
    const ok = await other.action("loginform", {
      logmail: login,
      pass: "newpass1",
      user_pin: pin,
      number: await other.freshCaptcha(),
      submit: "Sign in",
    });
    expect(ok.status).toBe("success");
  });
});

describe("wallets", () => {
  it("lists no wallets as a .no_items row and offers payment systems", async () => {
    const doc = await page("/zh/userwallets/");
    expect(doc.querySelector(".userwallets .no_items")!.textContent).toBe("No items");
    const options = [...doc.querySelectorAll<HTMLOptionElement>(".userwalletsform_currency_id option")].map((o) => o.value);
    expect(options[0]).toBe("0");
    expect(options).toContain("72");
    expect(doc.querySelector<HTMLInputElement>("#userwalletsform_redir")!.value).toBe("/zh/userwallets/");
  });

  it("adds a wallet, verifies it in two steps, and shows it verified after the review", async () => {
    const bad = await c.action<{ errors: { name: string }[] }>("userwalletsform", {
      redir: "/zh/userwallets/",
      currency_id: "0",
      account: "",
    });
    expect(bad.errors.map((e) => e.name)).toEqual(["currency", "purse"]);
    const wrongShape = await c.action<{ errors: { name: string }[] }>("userwalletsform", {
      redir: "/zh/userwallets/",
      currency_id: "72",
      account: "short",
    });
    expect(wrongShape.errors.map((e) => e.name)).toEqual(["purse"]);
    expect(
      (await c.action("userwalletsform", { redir: "/zh/userwallets/", currency_id: "72", account: "TQ7eJ2m3yXH8sZ1p9cVbN4kLr6wFdA5gUt" }))
        .status,
    ).toBe("success");

    let row = (await page("/zh/userwallets/")).querySelector(".userwallets tbody tr")!;
    const cells = [...row.querySelectorAll("td")].map((td) => td.textContent!.trim());
    expect(cells[0]).toBe("Tether TRC20 USDT");
    expect(unverifiedWords).toContain(cells[2]);
    const id = row.querySelector("[data-id]")!.getAttribute("data-id")!;

    const info = await c.action<{ status: string; html: string }>("info_userwallets", { id, redir: "/zh/userwallets/" });
    const dialog = parseHtml(info.html);
    const button = dialog.querySelector(".verify_action_button")!;
    expect(button.getAttribute("data-id")).toBe(id);
    expect(button.getAttribute("data-redir")).toBe("/zh/userwallets/");
    expect(button.getAttribute("data-title")).toBeTruthy();
    expect(dialog.querySelector(".walletverify_title")!.textContent).toMatch(/Tether TRC20 USDT/);

    expect((await c.action("accountverify", { id, redir: "/zh/userwallets/" })).status).toBe("success");
    expect((await c.action("accountverify", { id, redir: "/zh/userwallets/" })).status).toBe("error");
    row = (await page("/zh/userwallets/")).querySelector(".userwallets tbody tr")!;
    expect(row.textContent).toMatch(/Pending/);
    await advance(61_000);
    row = (await page("/zh/userwallets/")).querySelector(".userwallets tbody tr")!;
    expect(verifiedWords).toContain(row.querySelector("td:nth-child(3)")!.textContent);
    expect(row.querySelector("[data-id]")).toBeNull();
    expect(row.querySelector("a[href*='id=']")!.getAttribute("href")).toMatch(new RegExp(`[?&]id=${id}$`));
  });
});

describe("wallet status words", () => {
  it("shows every word of both kinds across wallets, and the verified ones after review", async () => {
    const accounts = Array.from({ length: 5 }, (_, i) => `user${n}.wallet${i}@example.com`);
    for (const account of accounts) {
      expect((await c.action("userwalletsform", { redir: "/zh/userwallets/", currency_id: "55", account })).status).toBe("success");
    }
    const words = async () =>
      [...(await page("/zh/userwallets/")).querySelectorAll(".userwallets tbody tr td:nth-child(3)")].map((td) => td.textContent!);
    expect(new Set(await words())).toEqual(new Set(unverifiedWords));
    for (const row of (await page("/zh/userwallets/")).querySelectorAll(".userwallets tbody tr [data-id]")) {
      expect((await c.action("accountverify", { id: row.getAttribute("data-id")!, redir: "/zh/userwallets/" })).status).toBe("success");
    }
    await advance(61_000);
    expect(new Set(await words())).toEqual(new Set(verifiedWords));
  });
});

describe("identity verification", () => {
  const record = async () => (await page("/zh/userverify/")).querySelector<HTMLInputElement>('#usveformed input[name="id"]')!.value;

  it("serves the record id, two slot forms, instructions and an empty history", async () => {
    const doc = await page("/zh/userverify/");
    expect(doc.querySelector<HTMLInputElement>('#usveformed input[name="id"]')!.value).toMatch(/^\d+$/);
    const slots = [...doc.querySelectorAll("form.usveajaxform")];
    expect(slots.map((f) => f.querySelector<HTMLInputElement>('input[name="theid"]')!.value)).toEqual(["4", "5"]);
    expect(slots[0]!.querySelector(".ustbl_title")!.textContent).toBe("Scan of your passport");
    expect(slots[0]!.querySelector(".ustbl_descr")!.textContent).toBeTruthy();
    expect(slots[0]!.querySelector(".ustbl_res")!.textContent!.trim()).toBe("");
    const sample = await c.get(slots[0]!.querySelector(".ustbl_eximg img")!.getAttribute("src")!);
    expect(sample.headers["content-type"]).toBe("image/png");
    expect(doc.querySelectorAll(".userverify_text .text p").length).toBeGreaterThanOrEqual(4);
    expect(doc.querySelector(".userverify_table tbody tr")!.textContent).toMatch(/No items/);
  });

  it("refuses files that are not images of the accepted kinds", async () => {
    const id = await record();
    const cases: [string, Buffer][] = [
      ["scan.pdf", Buffer.from("%PDF-1.4")],
      ["noext", png],
      ["fake.png", Buffer.from("not an image")],
    ];
    for (const [filename, data] of cases) {
      const answer = await c.upload("userverify_upload", { field: "file", filename, data }, { theid: "4", id });
      expect(answer.status, filename).toBe("error");
    }
    expect(
      (await c.upload("userverify_upload", { field: "file", filename: "a.png", data: png }, { theid: "4", id: "999999" })).status,
    ).toBe("error");
  });

  it("uploads, deletes, and approves a request whose names match the profile", async () => {
    const id = await record();
    const submitEarly = await c.action<{ errors: { name: string }[] }>("userverify_created", { id, uv1: "", uv2: "", uv3: "" });
    expect(submitEarly.errors.map((e) => e.name)).toEqual(["profile", "uv1", "uv2", "passport_file", "selfie_file"]);

    const passport = await c.upload<{ status: string; response: string; id: number }>(
      "userverify_upload",
      { field: "file", filename: "passport.PNG", data: png },
      { theid: "4", id },
    );
    expect(passport.status).toBe("success");
    expect(parseHtml(passport.response).querySelector(".ustbl_res [data-id]")!.getAttribute("data-id")).toBe(String(passport.id));
    const selfie = await c.upload<{ status: string; html: string }>(
      "userverify_upload",
      { field: "file", filename: "me.jpg", data: Buffer.from([0xff, 0xd8, 0xff, 0xe0, 0, 0]) },
      { theid: "5", id },
    );
    expect(selfie.status).toBe("success");
    const selfieId = parseHtml(selfie.html).querySelector("[data-id]")!.getAttribute("data-id")!;

    let doc = await page("/zh/userverify/");
    const res = doc.querySelectorAll("form.usveajaxform .ustbl_res");
    expect(res[0]!.textContent!.trim()).toBe("passport.PNG");
    expect(res[1]!.querySelector("[data-id]")!.getAttribute("data-id")).toBe(selfieId);
    const stored = await c.get(res[0]!.querySelector("a[href]")!.getAttribute("href")!);
    expect(stored.raw.equals(png)).toBe(true);

    expect((await c.action("delete_userverify_file", { id: selfieId })).status).toBe("success");
    expect((await c.action("delete_userverify_file", { id: selfieId })).status).toBe("error");
    await c.upload("userverify_upload", { field: "file", filename: "me.png", data: png }, { theid: "5", id });

    await c.action("accountform", { last_name: "Zhang", first_name: "Wei", user_passport: "E1234567" });
    const submitted = await c.action("userverify_created", { id, uv1: "zhang", uv2: "Wei", uv3: "" });
    expect(submitted.status).toBe("success");
    expect((await c.action("delete_userverify_file", { id: String(passport.id) })).status).toBe("error");
    doc = await page("/zh/userverify/");
    expect(doc.querySelector(".userverify_table tbody tr td:nth-child(2)")!.textContent).toMatch(/Pending/);
    await advance(61_000);
    doc = await page("/zh/userverify/");
    const row = [...doc.querySelectorAll(".userverify_table tbody tr td")].map((td) => td.textContent!);
    expect(row[0]).toMatch(/^\d\d\.\d\d\.\d{4} \d\d:\d\d$/);
    expect(row[1]).toMatch(/Approved/);
    expect(t.service.ctx.isVerified(t.service.ctx.store.data.users[`user${n}`]!)).toBe(true);
  });

  it("rejects a request whose surname differs from the profile", async () => {
    const id = await record();
    await c.upload("userverify_upload", { field: "file", filename: "p.png", data: png }, { theid: "4", id });
    await c.upload("userverify_upload", { field: "file", filename: "s.png", data: png }, { theid: "5", id });
    await c.action("accountform", { last_name: "Zhang", first_name: "Wei", user_passport: "E1234567" });
    await c.action("userverify_created", { id, uv1: "Li", uv2: "Wei", uv3: "" });
    await advance(61_000);
    const status = (await page("/zh/userverify/")).querySelector(".userverify_table tbody tr td:nth-child(2)")!.textContent!;
    expect(status).toMatch(/Rejected/);
  });

  it("answers an upload in the shape the test control names, once", async () => {
    const id = await record();
    const shapes: [string, string[]][] = [
      ["data", ["data", "status"]],
      ["id", ["id", "status"]],
      ["status", ["status", "status_text"]],
      ["none", ["status"]],
    ];
    for (const [shape, keys] of shapes) {
      await c.request("POST", `/__test__/userverify/upload-answer?shape=${shape}`);
      const answer = await c.upload("userverify_upload", { field: "file", filename: "p.png", data: png }, { theid: "4", id });
      expect(Object.keys(answer).sort(), shape).toEqual([...keys].sort());
    }
    const back = await c.upload("userverify_upload", { field: "file", filename: "p.png", data: png }, { theid: "4", id });
    expect(back).toHaveProperty("response");
  });

  it("ends a review at once through the test control", async () => {
    const id = await record();
    await c.upload("userverify_upload", { field: "file", filename: "p.png", data: png }, { theid: "4", id });
    await c.upload("userverify_upload", { field: "file", filename: "s.png", data: png }, { theid: "5", id });
    await c.action("accountform", { last_name: "Zhang", first_name: "Wei", user_passport: "E1234567" });
    await c.action("userverify_created", { id, uv1: "Zhang", uv2: "Wei", uv3: "" });
    const status = async () => (await page("/zh/userverify/")).querySelector(".userverify_table tbody tr td:nth-child(2)")!.textContent!;
    expect(await status()).toMatch(/Pending/);
    await c.request("POST", `/__test__/userverify/review?login=user${n}&outcome=rejected`);
    expect(await status()).toMatch(/Rejected/);
    await c.request("POST", `/__test__/userverify/review?login=user${n}&outcome=approved`);
    expect(await status()).toMatch(/Approved/);
  });
});
