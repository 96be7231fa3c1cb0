// Support forms: contact, reviews, reserve requests and affiliate payouts, with their pages.
import type { ServiceContext } from "./context";
import { json } from "./http/reply";
import type { Reply } from "./http/reply";
import type { Router, ServiceRequest } from "./http/router";
import { ajaxForm, captchaLine, fieldLine, submitLine, textareaLine } from "./forms";
import { esc } from "./html";
import { emailPattern } from "./accounts/auth";
import { findAsset, findDirection, getAsset, giveAsset } from "./exchange/catalog";
import { orderById } from "./orders/book";

const minPayout = 10;

interface Review {
  name: string;
  text: string;
  at: number;
  published: boolean;
}

function field(req: ServiceRequest, name: string): string {
  return (req.form.get(name) ?? "").trim();
}

function keep(ctx: ServiceContext, req: ServiceRequest, form: string, names: string[]): void {
  ctx.store.data.support.push({
    form,
    fields: Object.fromEntries(names.map((n) => [n, field(req, n)])),
    login: req.user?.login ?? null,
    at: ctx.now(),
  });
  if (ctx.store.data.support.length > 500) ctx.store.data.support.splice(0, ctx.store.data.support.length - 500);
  ctx.store.changed();
}

/** A refusal scripted by a test for the next answer of one form action. */
interface ScriptedRefusal {
  statusText: string | null;
  fields: string[];
  /** How the field errors are written: a map, a list of names, or a list of records. */
  shape: "map" | "names" | "records";
  key: "error_fields" | "errors";
}

interface Received {
  action: string;
  fields: Record<string, string>;
  status: string;
  at: number;
}

const formActions = ["contactform", "reviewsform", "reservform", "payoutform"] as const;

function refusalAnswer(refusal: ScriptedRefusal): Record<string, unknown> {
  const answer: Record<string, unknown> = { status: "error" };
  if (refusal.statusText !== null) answer.status_text = refusal.statusText;
  if (refusal.fields.length > 0) {
    answer[refusal.key] =
      refusal.shape === "names"
        ? refusal.fields
        : refusal.shape === "records"
          ? refusal.fields.map((name) => ({ name, message: `${name} 有误` }))
          : Object.fromEntries(refusal.fields.map((name) => [name, `${name} 有误`]));
  }
  return answer;
}

export function registerSupportRoutes(router: Router, ctx: ServiceContext): void {
  // Everything the four form actions received, answered or refused, for tests to read.
  const received: Received[] = [];
  const refusals = new Map<string, ScriptedRefusal>();

  // The record is test support: it reads the status the client was sent, as the client would.
  const record = (action: string, req: ServiceRequest, reply: Reply) => {
    let status = "unknown";
    try {
      status = String((JSON.parse(reply.body.toString()) as { status?: unknown }).status);
    } catch {
      // not JSON
    }
    received.push({ action, fields: Object.fromEntries(req.form), status, at: ctx.now() });
    if (received.length > 200) received.shift();
  };

  // Each form action records what came in (in test mode); a scripted refusal answers in place of the form's checks.
  const formAction = (name: (typeof formActions)[number], handler: (req: ServiceRequest) => Reply) =>
    router.action(name, (req) => {
      const scripted = refusals.get(name);
      refusals.delete(name);
      const reply = scripted ? ctx.answer(req, refusalAnswer(scripted)) : handler(req);
      if (ctx.config.testMode) record(name, req, reply);
      return reply;
    });

  // GET /__test__/support/received[?action=A]; DELETE clears.
  router.test("support/received", (req) => {
    if (req.method === "DELETE") received.length = 0;
    const action = req.query.get("action");
    return json({ received: received.filter((r) => !action || r.action === action) });
  });

  // POST /__test__/support/refuse?action=A[&statusText=T][&fields=a,b][&shape=map|names|records][&key=error_fields|errors]
  router.test("support/refuse", (req) => {
    const get = (n: string) => req.query.get(n) ?? req.form.get(n);
    const action = get("action") ?? "";
    if (!(formActions as readonly string[]).includes(action)) return json({ error: `action is one of ${formActions.join(", ")}` }, 400);
    const shape = get("shape") ?? "map";
    const key = get("key") ?? "error_fields";
    if (!["map", "names", "records"].includes(shape) || !["error_fields", "errors"].includes(key))
      return json({ error: "bad shape or key" }, 400);
    refusals.set(action, {
      statusText: get("statusText"),
      fields: (get("fields") ?? "").split(",").filter((f) => f !== ""),
      shape: shape as ScriptedRefusal["shape"],
      key: key as ScriptedRefusal["key"],
    });
    return json({ refusals: Object.fromEntries(refusals) });
  });

  const reviews = () =>
    ctx.store.bucket<Review[]>("reviews", () => [
      { name: "Lin", text: "支付宝换 USDT 十分钟到账，客服回复很快。", at: Date.UTC(2026, 10, 2, 8, 30), published: true },
      { name: "Alex", text: "Fast exchange, good rate.", at: Date.UTC(2026, 10, 20, 14, 5), published: true },
    ]);

  const captchaBlock = (req: ServiceRequest) => {
    const c = ctx.captcha.current(req.visit);
    return captchaLine(ctx.captcha.imagePath(c.leftToken), ctx.captcha.imagePath(c.rightToken), c.symbol);
  };

  router.page("/zh/feedback/", (req) =>
    ctx.page(req, {
      title: "联系我们",
      content: ajaxForm(
        ctx.actionUrl(req, "contactform"),
        `${fieldLine("name", "姓名", { required: true })}
${fieldLine("email", "邮箱", { type: "email", required: true })}
${fieldLine("exchange_id", "订单号", { hint: "如咨询订单，请填写订单号" })}
${textareaLine("text", "留言", "")}
${captchaBlock(req)}
${submitLine("发送")}`,
        "ajax_post_form contactform",
      ),
    }),
  );

  router.page("/zh/reviews/", (req) => {
    const list = reviews()
      .filter((r) => r.published)
      .map(
        (r) =>
          `<div class="one_review"><div class="one_review_name">${esc(r.name)}</div><div class="one_review_date">${new Date(r.at).toISOString().slice(0, 10)}</div><div class="one_review_text">${esc(r.text)}</div></div>`,
      )
      .join("\n");
    return ctx.page(req, {
      title: "评价",
      content: `<div class="reviews_list">${list}</div>
${ajaxForm(
  ctx.actionUrl(req, "reviewsform"),
  `${fieldLine("name", "姓名", { required: true })}
${fieldLine("email", "邮箱", { type: "email", required: true })}
${textareaLine("text", "评价", "")}
${captchaBlock(req)}
${submitLine("提交评价")}`,
  "ajax_post_form reviewsform",
)}`,
    });
  });

  formAction("contactform", (req) => {
    const name = field(req, "name");
    const email = field(req, "email");
    const exchangeId = field(req, "exchange_id");
    const text = field(req, "text");
    const captchaOk = ctx.captcha.check(req.visit, req.form.get("number"));
    const errors: Record<string, string> = {};
    if (!name) errors.name = "请填写姓名";
    if (!emailPattern.test(email)) errors.mail = "邮箱格式不正确";
    if (exchangeId && !(/^\d+$/.test(exchangeId) && orderById(ctx, Number(exchangeId)))) errors.order = "未找到该订单";
    if (text.length < 5) errors.message = "留言至少 5 个字";
    if (!captchaOk) errors.captcha = "验证码错误";
    if (Object.keys(errors).length)
      return ctx.answer(req, { status: "error", status_text: "请检查表单字段。", error_fields: errors }, "html");
    keep(ctx, req, "contact", ["name", "email", "exchange_id", "text"]);
    ctx.mail(email, "我们已收到您的留言", exchangeId ? `关于订单 ${exchangeId}：${text}` : text);
    return ctx.answer(req, { status: "success", status_text: "<p>留言已发送，客服会尽快通过邮件回复。</p>" }, "html");
  });

  formAction("reviewsform", (req) => {
    const name = field(req, "name");
    const email = field(req, "email");
    const text = field(req, "text");
    const captchaOk = ctx.captcha.check(req.visit, req.form.get("number"));
    const errors: Record<string, string>[] = [];
    if (!name) errors.push({ name: "name", text: "请填写姓名" });
    if (!emailPattern.test(email)) errors.push({ name: "email", text: "邮箱格式不正确" });
    if (text.length < 10) errors.push({ name: "review", text: "评价至少 10 个字" });
    if (!captchaOk) errors.push({ name: "captcha", text: "验证码错误" });
    if (errors.length) return ctx.answer(req, { status: "error", status_text: "请检查表单字段。", errors }, "html");
    reviews().push({ name, text, at: ctx.now(), published: false });
    keep(ctx, req, "review", ["name", "email", "text"]);
    return ctx.answer(req, { status: "success", status_text: "感谢您的评价！审核通过后将显示在网站上。" }, "html");
  });

  formAction("reservform", (req) => {
    const id = field(req, "id");
    const sum = field(req, "sum").replace(",", ".");
    const email = field(req, "email");
    const captchaOk = ctx.captcha.check(req.visit, req.form.get("number"));
    const errors: Record<string, string>[] = [];
    const direction = findDirection(id);
    if (!direction) errors.push({ field: "direction_id", message: id ? "没有这个兑换方向" : "请选择兑换方向" });
    if (sum && !(Number(sum) > 0)) errors.push({ field: "amount", message: "金额格式不正确" });
    if (!emailPattern.test(email)) errors.push({ field: "mail", message: "邮箱格式不正确" });
    if (!captchaOk) errors.push({ field: "captcha", message: "验证码错误" });
    if (errors.length || !direction) return ctx.answer(req, { status: "error", status_text: "请检查表单字段。", error_fields: errors });
    keep(ctx, req, "reserve", ["id", "sum", "email"]);
    const title = `${giveAsset(direction).name} → ${getAsset(direction).name}`;
    ctx.mail(email, "储备预约已登记", `方向 ${title}${sum ? `，金额 ${sum}` : ""}。储备补充后我们会通知您。`);
    return ctx.answer(req, { status: "success", status_text: `已登记 ${title} 的储备预约，储备补充后会邮件通知您。` });
  });

  formAction("payoutform", (req) => {
    const user = req.user;
    if (!user) return json({ status: "error", status_text: "请先登录。" });
    const currencyId = field(req, "currency_id");
    const account = field(req, "account");
    const errors: Record<string, string> = {};
    if (!findAsset(currencyId)) errors.paysystem = "请选择支付系统";
    if (!account) errors.purse = "请填写账号";
    if (Object.keys(errors).length) return json({ status: "error", status_text: "请检查表单字段。", errors });
    if (user.affiliateBalance < minPayout) {
      return json({
        status: "error",
        status_text: `联盟余额 ${user.affiliateBalance.toFixed(2)} USD，低于最低提现金额 ${minPayout} USD。`,
      });
    }
    const amount = user.affiliateBalance;
    user.affiliateBalance = 0;
    keep(ctx, req, "payout", ["currency_id", "account"]);
    return json({ status: "success", status_text: `提现申请已提交：${amount.toFixed(2)} USD 至 ${findAsset(currencyId)!.name}。` });
  });
}
