import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { assets, directions, findDirection } from "../src/exchange/catalog";
import { checkBid } from "../src/exchange/bid";
import { parseHtml, startTestService, type Client, type TestService } from "./harness";

let t: TestService;
let guest: Client;

beforeAll(async () => {
  t = await startTestService();
  guest = t.client();
  await guest.bootstrap();
});
afterAll(() => t?.stop());

const builtinUrls: Array<[id: string, url: string]> = [
  ["231", "exchange-alpcny-to-usdcerc20/index.html"],
  ["36", "exchange-ALPCNY-to-ADVCUSD/index.html"],
  ["20", "exchange-ALPCNY-to-USDTERC/index.html"],
  ["154", "exchange-ALPCNY-to-USDTTRC/index.html"],
  ["214", "exchange-alpcny-to-usdtbep20/index.html"],
  ["47", "exchange-ALPCNY-to-BTC/index.html"],
  ["130", "exchange-ALPCNY-to-TRX/index.html"],
  ["224", "exchange-alpcny-to-bnb/index.html"],
  ["134", "exchange-ALPCNY-to-XRP/index.html"],
  ["84", "exchange-ALPCNY-to-ETH/index.html"],
  ["85", "exchange-ALPCNY-to-LTC/index.html"],
  ["57", "exchange-ALPCNY-TO-ZENCOIN/index.html"],
];

async function exchangePage(c: Client, id: string): Promise<Document> {
  const res = await c.get(`/${findDirection(id)!.url}`);
  expect(res.status).toBe(200);
  return parseHtml(res.body);
}

/** The order form as a scraper reads it: fields in page order, with group, required mark and label. */
function formFields(doc: Document) {
  const root = doc.querySelector("form.ajax_post_bids")!;
  const ignored = new Set(["", "direction_id", "sum1", "sum2", "sum1c", "sum2c", "number", "submit"]);
  const seen = new Map<string, { type: string; group: string; required: boolean; label: string; help: string }>();
  const hidden: Record<string, string> = {};
  for (const el of Array.from(root.querySelectorAll<HTMLInputElement>("input, textarea, select"))) {
    const name = el.getAttribute("name") ?? "";
    const type = el.tagName === "INPUT" ? (el.getAttribute("type") ?? "text") : el.tagName.toLowerCase();
    if (ignored.has(name) || ["submit", "button", "search"].includes(type)) continue;
    if (type === "hidden") {
      hidden[name] = el.value;
      continue;
    }
    if (seen.has(name)) continue;
    const wrapper = el.closest(".js_line_wrapper, .checkbox, .xchange_curs_line, .xchange_pers_line")!;
    const byFor = el.id ? root.querySelector(`label[for="${el.id}"]`) : null;
    const label = byFor ?? wrapper.querySelector(".xchange_label, .xchange_curs_label, .xchange_pers_label") ?? el.closest("label");
    const group = el.closest(".xchange_pers_line")
      ? "contact"
      : el.closest(".xchange_div_col_get")
        ? "recipient"
        : el.closest(".checkbox")
          ? "options"
          : "payment";
    const helpLine = el.closest(".js_line_wrapper, .xchange_curs_line, .xchange_pers_line");
    seen.set(name, {
      type,
      group,
      required: wrapper.querySelector(".req") !== null,
      label: (label?.textContent ?? "").replace(/\*/g, "").replace(/\s+/g, " ").replace(/\s+:/g, ":").replace(/:$/, "").trim(),
      help: helpLine?.querySelector(".info_window")?.textContent?.trim() ?? "",
    });
  }
  return { fields: seen, hidden };
}

describe("directions", () => {
  it.each(builtinUrls)("direction %s is served at its catalog page %s", async (id, url) => {
    const res = await guest.get(`/${url}`);
    expect(res.status).toBe(200);
    const doc = parseHtml(res.body);
    expect(
      doc.querySelector<HTMLInputElement>('form.ajax_post_bids input[name="direction_id"], form.ajax_post_bids .js_direction_id')!.value,
    ).toBe(id);
  });

  it("serves the page of every direction, whatever give asset", async () => {
    for (const direction of directions) {
      const doc = parseHtml((await guest.get(`/${direction.url}`)).body);
      expect(doc.querySelector<HTMLInputElement>('form.ajax_post_bids input[name="direction_id"]')?.value, direction.url).toBe(
        direction.id,
      );
    }
  });

  it("answers an unknown exchange page with 404", async () => {
    expect((await guest.get("/exchange-FOO-to-BAR/index.html")).status).toBe(404);
  });

  it("table1_change lists the direction rows of a give asset in the table markup", async () => {
    const answer = await guest.action<{ status: string; html: string }>("table1_change", { id: "55" });
    expect(answer.status).toBe("success");
    const rows = Array.from(parseHtml(answer.html).querySelectorAll("a.js_item_right"));
    expect(rows.map((r) => r.getAttribute("data-direction-id"))).toEqual(builtinUrls.map(([id]) => id));
    const trc = rows.find((r) => r.getAttribute("data-direction-id") === "154")!;
    expect(trc.getAttribute("href")).toBe("/exchange-ALPCNY-to-USDTTRC/index.html");
    expect(trc.querySelector(".xtt_one_line_name")!.textContent).toBe("Tether TRC20 USDT");
    expect(trc.querySelector(".xtt_one_line_curs_give")!.textContent).toBe("755");
    expect(trc.querySelector(".xtt_one_line_curs_get")!.textContent).toBe("100");
    expect(trc.querySelector(".xtt_one_line_reserv")!.textContent).toBe("1684.265");
    const style = trc.querySelector(".xtt_change_ico")!.getAttribute("style")!;
    expect(/url\(([^)]*)\)/i.exec(style)![1]).toBe(`${t.origin}/wp-content/uploads/Tether.png`);
  });

  it("table1_change serves every currency as a give asset, fiat under html and crypto under response, and refuses an unknown one", async () => {
    const btc = await guest.action<{ html?: string; response: string }>("table1_change", { id: "13" });
    expect(btc.html).toBeUndefined();
    const ids = Array.from(parseHtml(btc.response).querySelectorAll("a.js_item_right")).map((r) => r.getAttribute("data-direction-id"));
    expect(ids).toEqual(directions.filter((x) => x.giveId === "13").map((x) => x.id));
    expect(ids.length).toBeGreaterThan(0);
    for (const asset of assets) {
      const rows = await guest.action<{ status: string; html?: string; response?: string }>("table1_change", { id: asset.id });
      const fiat = ["55", "38", "10"].includes(asset.id);
      expect(Object.keys(rows).sort(), asset.name).toEqual(["status", fiat ? "html" : "response"].sort());
      expect(parseHtml(rows.html ?? rows.response ?? "").querySelectorAll("a.js_item_right").length, asset.name).toBeGreaterThan(0);
    }
    const none = await guest.action<{ status: string; status_text: string }>("table1_change", { id: "999" });
    expect(none.status).toBe("error");
    expect(none.status_text).not.toBe("");
  });

  it("serves every currency icon as a real PNG", async () => {
    for (const file of new Set(assets.map((a) => a.icon))) {
      const res = await guest.get(`/wp-content/uploads/${file}`);
      expect(res.status, file).toBe(200);
      expect(res.headers["content-type"]).toBe("image/png");
      expect(res.raw.subarray(0, 8)).toEqual(Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]));
      expect(res.raw.readUInt32BE(16)).toBe(64);
    }
    expect((await guest.get("/wp-content/uploads/nothing.png")).status).toBe(404);
  });
});

describe("exchange page order form", () => {
  it("carries grouped fields, required marks, labels, help, hidden values, notices and a captcha", async () => {
    const doc = await exchangePage(guest, "154");
    const { fields, hidden } = formFields(doc);
    expect([...fields.keys()]).toEqual(["account1", "cf1", "pay_method", "account2", "cf6", "cf4", "check_rule", "check_data"]);
    expect(fields.get("account1")).toMatchObject({ type: "text", group: "payment", required: true, label: "Alipay 付款账号" });
    expect(fields.get("account1")!.help).not.toBe("");
    expect(fields.get("pay_method")).toMatchObject({ type: "select", group: "payment", required: false });
    expect(fields.get("account2")).toMatchObject({ group: "recipient", required: true, label: "USDT TRC20 收款地址" });
    expect(fields.get("cf6")).toMatchObject({ type: "email", group: "contact", required: true, label: "邮箱" });
    expect(fields.get("cf4")).toMatchObject({ group: "contact", required: false });
    expect(fields.get("check_rule")).toMatchObject({
      type: "checkbox",
      group: "options",
      required: true,
      label: "我已阅读并同意兑换规则和 AML/KYC 政策",
    });
    expect((await guest.get(doc.querySelector(".checkbox a")!.getAttribute("href")!)).status).toBe(200);
    expect(Object.keys(hidden)).toEqual(["bid_token"]);
    expect(hidden.bid_token).toMatch(/^[0-9a-f]{16}$/);

    const notices = Array.from(doc.querySelectorAll("form.ajax_post_bids :is(.notice_message_text .text, .notice_message .text)")).map(
      (n) => n.textContent!.trim(),
    );
    expect(notices.length).toBe(1);
    expect(notices.join(" ")).not.toMatch(/identity verification/i);

    const left = doc.querySelector<HTMLImageElement>("form.ajax_post_bids .captcha1")!.getAttribute("src")!;
    const right = doc.querySelector<HTMLImageElement>("form.ajax_post_bids .captcha2")!.getAttribute("src")!;
    expect(doc.querySelector("form.ajax_post_bids .captcha_sym")!.textContent).toMatch(/^[+−×]$/);
    for (const src of [left, right]) {
      const img = await guest.get(new URL(src).pathname);
      expect(img.headers["content-type"]).toBe("image/png");
    }
  });

  it.each([
    ["57", { comment: "textarea", notify_by: "radio" }],
    ["36", { pay_speed: "select", account2: "text" }],
    ["331", { account1: "text", cfgive1: "text", pay_speed: "select" }],
  ])("direction %s has its own field shapes", async (id, expected) => {
    const { fields } = formFields(await exchangePage(guest, id));
    for (const [name, type] of Object.entries(expected)) expect(fields.get(name)?.type, name).toBe(type);
  });

  it("keeps only the first of a radio group", async () => {
    const doc = await exchangePage(guest, "57");
    expect(doc.querySelectorAll('input[name="notify_by"]').length).toBe(2);
    expect(formFields(doc).fields.get("notify_by")!.label).toBe("邮件通知");
  });

  it("asks for identity verification first on a gated direction", async () => {
    const doc = await exchangePage(guest, "47");
    const notices = Array.from(doc.querySelectorAll("form.ajax_post_bids .notice_message .text")).map((n) => n.textContent!);
    expect(notices.some((n) => /identity verification|go to verification|complete the identity/i.test(n))).toBe(true);
    expect(formFields(doc).fields.size).toBeGreaterThan(0);
  });
});

describe("exchange_calculator", () => {
  it("computes the received amount and the rate texts", async () => {
    const a = await guest.action<Record<string, string>>("exchange_calculator", { id: "154", sum: "1000", dej: "1", cd: "" });
    expect(a.sum2).toBe("132.4503");
    expect(parseHtml(a.course_html!).body.textContent).toBe("755 CNY = 100 USDT");
    expect(parseHtml(a.reserve_html!).body.textContent).toBe("1684.265 USDT");
    expect(a.comis_text2 || a.comis_text1).not.toBe("");
    expect(a.user_discount).toBe("0%");
  });

  it("reads the amount as the received one when dej is 2, and refuses text", async () => {
    const back = await guest.action<Record<string, string>>("exchange_calculator", { id: "154", sum: "100", dej: "2", cd: "" });
    expect(back.sum1).toBe("755");
    const bad = await guest.action<Record<string, string>>("exchange_calculator", { id: "154", sum: "abc", dej: "1", cd: "" });
    expect(bad.status).toBe("error");
    expect(bad.sum2).toBe("0");
  });

  it("flags an amount outside the limits but still computes it", async () => {
    const a = await guest.action<Record<string, string>>("exchange_calculator", { id: "154", sum: "150", dej: "1", cd: "" });
    expect(a.status).toBe("error");
    expect(a.status_text).toContain("200 CNY");
    expect(a.sum2).toBe("19.8675");
  });
});

const validBid = (token: string, number: string): Record<string, string> => ({
  direction_id: "154",
  bid_token: token,
  sum1: "1000",
  account1: "13800138000",
  cf1: "张三",
  pay_method: "",
  account2: "TQ7eJ2m3yXH8sZ1p9cVbN4kLr6wFdA5gUt",
  cf6: "buyer@example.com",
  cf4: "",
  check_rule: "1",
  check_data: "0",
  number,
});

async function tokenOf(c: Client, id: string): Promise<string> {
  return formFields(await exchangePage(c, id)).hidden.bid_token!;
}

describe("create_bid", () => {
  it("creates an order and answers its status block, address and id", async () => {
    const token = await tokenOf(guest, "154");
    const a = await guest.action<Record<string, string>>("create_bid", validBid(token, await guest.freshCaptcha()));
    expect(a.status).toBe("success");
    expect(a.exchange_id).toMatch(/^\d+$/);
    expect(a.id).toBe(a.exchange_id);
    const hash = parseHtml(a.html!).querySelector(".check_payment_hash")!.getAttribute("data-hash");
    expect(hash).toMatch(/^[0-9a-f]{32}$/);
    expect(new URL(a.url!).searchParams.get("hashed")).toBe(hash);
    expect(a.ncapt1).toContain("<img");
    expect(a.nsymb).toMatch(/^[+−×]$/);
  });

  it("answers field errors in the shapes the page maps", async () => {
    const token = await tokenOf(guest, "154");
    await guest.freshCaptcha();
    const a = await guest.action<Record<string, unknown>>("create_bid", {
      direction_id: "154",
      bid_token: token,
      sum1: "50",
      number: "-1",
    });
    expect(a.status).toBe("error");
    expect(Object.keys(a.error_fields as object).sort()).toEqual(["account1", "account2", "cf1", "cf6", "check_rule"]);
    expect(a.errors).toEqual(
      expect.arrayContaining([
        { id: "sum1", error: expect.stringContaining("200 CNY") },
        { name: "captcha", text: expect.any(String) },
      ]),
    );
    expect(a.ncapt1).toBeTruthy();
  });

  it("reports a malformed e-mail in a top-level field and a bad address under its field", async () => {
    const token = await tokenOf(guest, "154");
    const body = { ...validBid(token, await guest.freshCaptcha()), cf6: "not-an-email", account2: "0x1234" };
    const a = await guest.action<Record<string, unknown>>("create_bid", body);
    expect(a.status).toBe("error");
    expect(a.cf6).toMatch(/invalid/i);
    expect(a.error_fields).toEqual({ account2: expect.stringContaining("TRC20") });
    expect(a.errors).toBeUndefined();
  });

  it("answers a malformed e-mail alone without a status text", async () => {
    const token = await tokenOf(guest, "154");
    const a = await guest.action<Record<string, unknown>>("create_bid", { ...validBid(token, await guest.freshCaptcha()), cf6: "nobody" });
    expect(a.status).toBe("error");
    expect(a.cf6).toMatch(/invalid/i);
    expect([a.status_text, a.error_fields, a.errors]).toEqual([undefined, undefined, undefined]);
  });

  it("refuses a post without the page's form token", async () => {
    const a = await guest.action<Record<string, unknown>>("create_bid", validBid("0000000000000000", await guest.freshCaptcha()));
    expect(a).toMatchObject({ status: "error" });
    expect(a.error_fields).toBeUndefined();
    expect(a.exchange_id).toBeUndefined();
  });

  it("keeps a gated direction closed until the account's verification is approved", async () => {
    const demo = t.client();
    await demo.bootstrap();
    expect((await demo.login("demo", "demo-pass")).status).not.toBe("error");
    const bid = async () => {
      const token = await tokenOf(demo, "47");
      const body = {
        ...validBid(token, await demo.freshCaptcha()),
        direction_id: "47",
        sum1: "3000",
        account2: "bc1qar0srrr7xfkvy5l643lydnw9re59gtzzwf5mdq",
      };
      return demo.action<Record<string, unknown>>("create_bid", body);
    };
    const refused = await bid();
    expect(refused.status).toBe("error");
    expect(refused.error_fields).toBeUndefined();
    expect(refused.exchange_id).toBeUndefined();

    const user = t.service.ctx.store.data.users.demo!;
    user.verifyRequests.push({
      id: 9001,
      createdAt: t.service.ctx.now() - 10 * t.service.ctx.config.reviewDelayMs,
      surname: "王",
      name: "小明",
      middleName: "",
      outcome: "approved",
    });
    const notices = Array.from((await exchangePage(demo, "47")).querySelectorAll("form.ajax_post_bids .notice_message .text")).map(
      (n) => n.textContent!,
    );
    expect(notices.some((n) => /identity verification/i.test(n))).toBe(false);
    const created = await bid();
    expect(created.status).toBe("success");
    expect(created.exchange_id).toMatch(/^\d+$/);
  });
});

describe("checkBid", () => {
  const direction = findDirection("154")!;
  const base = Object.fromEntries(Object.entries(validBid("x", "")).filter(([k]) => !["direction_id", "bid_token", "number"].includes(k)));

  it.each([
    ["an unticked rules box", { check_rule: "0" }, "check_rule"],
    ["an unknown select value", { pay_method: "cash" }, "pay_method"],
    ["a non-numeric phone", { cf4: "call me" }, "cf4"],
  ])("flags %s", (_what, change, field) => {
    const result = checkBid(direction, new URLSearchParams({ ...base, ...change }), true);
    expect(Object.keys(result.fieldErrors)).toEqual([field]);
    expect(result.order).toBeUndefined();
  });

  it("fills an empty optional select with its first option and applies the discount", () => {
    const result = checkBid(direction, new URLSearchParams(base), true, 1);
    expect(result.order).toMatchObject({ giveAmount: "1000", getAmount: "133.7748", email: "buyer@example.com" });
    expect(result.order!.values.pay_method).toBe("balance");
  });

  it("refuses an amount whose receipt exceeds the reserve", () => {
    const bnb = findDirection("224")!;
    const big = { ...base, sum1: "9000" };
    expect(bnb.maxGive).toBeGreaterThanOrEqual(9000);
    const result = checkBid({ ...bnb, reserve: "1" }, new URLSearchParams(big), true);
    expect(result.records).toEqual([{ id: "sum1", error: expect.stringContaining("储备不足") }]);
  });
});
