import { randomBytes } from "node:crypto";
import type { ServiceContext } from "../context";
import { bytes, json, type Reply } from "../http/reply";
import type { Router, ServiceRequest } from "../http/router";
import { allOrders, createOrder } from "../orders/book";
import { orderAnswerFields } from "../orders";
import { formatServiceDate } from "../orders/model";
import { checkBid } from "./bid";
import { calculate, discountPercent } from "./calculator";
import {
  type Direction,
  directionForPath,
  directionsGiving,
  findDirection,
  formatAmount,
  getAsset,
  giveAsset,
  receiveFor,
} from "./catalog";
import { formToken } from "./form";
import { iconForPath, iconPathPrefix } from "./icons";
import {
  type RecentTrade,
  type TradesShape,
  directionTableFragment,
  exchangePageContent,
  recentTradesShortcode,
  recentTradesWidget,
} from "./markup";

interface ExchangeState {
  /** Signs the hidden form token of every exchange page. */
  secret: string;
  /** Trades made before this service's first start, so the widget is never empty. */
  history: Array<{ directionId: string; give: number; at: number }>;
  /** How globalajax_action writes the trades (a test control switches it). */
  tradesShape?: TradesShape;
}

/** Give assets whose direction rows table1_change answers under `response` rather than `html`. */
const fiatGiveAssets = new Set(["55", "38", "10"]);

const historySeed: Array<[directionId: string, give: number, minutesAgo: number]> = [
  ["154", 1011.44, 7],
  ["36", 755, 19],
  ["321", 0.015, 34],
  ["47", 2000, 52],
  ["130", 800, 75],
  ["331", 350, 101],
];

const tradesShown = 6;

function exchangeState(ctx: ServiceContext): ExchangeState {
  return ctx.store.bucket<ExchangeState>("exchange", () => {
    const now = ctx.now();
    return {
      secret: randomBytes(16).toString("hex"),
      history: historySeed.map(([directionId, give, minutesAgo]) => ({ directionId, give, at: now - minutesAgo * 60_000 })),
    };
  });
}

function customerDiscount(ctx: ServiceContext, req: ServiceRequest): number {
  return discountPercent(req.user !== null, req.user !== null && ctx.isVerified(req.user));
}

function kycRequired(ctx: ServiceContext, req: ServiceRequest, direction: Direction): boolean {
  return direction.kycGated && !(req.user && ctx.isVerified(req.user));
}

/** Latest trades: finished orders and the seeded history, newest first. */
function recentTrades(ctx: ServiceContext): RecentTrade[] {
  const trades: Array<RecentTrade & { at: number }> = [];
  for (const order of allOrders(ctx)) {
    const direction = findDirection(order.directionId);
    if (order.status !== "success" || !direction) continue;
    const at = order.history[order.history.length - 1]!.at;
    trades.push({
      id: String(order.id),
      at,
      date: formatServiceDate(at),
      giveAmount: order.giveAmount,
      giveAssetId: direction.giveId,
      getAmount: order.getAmount,
      getAssetId: direction.getId,
    });
  }
  exchangeState(ctx).history.forEach((h, n) => {
    const direction = findDirection(h.directionId);
    if (!direction) return;
    trades.push({
      id: `h${n + 1}`,
      at: h.at,
      date: formatServiceDate(h.at),
      giveAmount: formatAmount(h.give, giveAsset(direction).decimals),
      giveAssetId: direction.giveId,
      getAmount: formatAmount(receiveFor(direction, h.give), getAsset(direction).decimals),
      getAssetId: direction.getId,
    });
  });
  return trades.sort((a, b) => b.at - a.at).slice(0, tradesShown);
}

/** Orders paid or being paid out: the shortcode lists them with their sent side only. */
function pendingTrades(ctx: ServiceContext): RecentTrade[] {
  return allOrders(ctx)
    .filter((order) => order.status === "paid" || order.status === "processing")
    .flatMap((order) => {
      const direction = findDirection(order.directionId);
      if (!direction) return [];
      const at = order.history[order.history.length - 1]!.at;
      return [
        {
          id: String(order.id),
          at,
          date: formatServiceDate(at),
          giveAmount: order.giveAmount,
          giveAssetId: direction.giveId,
          getAmount: "",
          getAssetId: direction.getId,
        },
      ];
    })
    .slice(0, 2);
}

/**
 * Directions with their reserve as it stands now: money of paid, processing and finished orders
 * has left the reserve of the asset they receive.
 */
function liveReserves(ctx: ServiceContext): (direction: Direction) => Direction {
  const spent = new Map<string, number>();
  for (const order of allOrders(ctx)) {
    const getId = findDirection(order.directionId)?.getId;
    if (getId && ["paid", "processing", "success"].includes(order.status))
      spent.set(getId, (spent.get(getId) ?? 0) + Number(order.getAmount));
  }
  return (direction) => {
    const used = spent.get(direction.getId) ?? 0;
    if (used === 0) return direction;
    return { ...direction, reserve: formatAmount(Math.max(0, Number(direction.reserve) - used), getAsset(direction).decimals) };
  };
}

function exchangePage(ctx: ServiceContext, req: ServiceRequest): Reply {
  const found = directionForPath(req.path);
  if (!found) return ctx.page(req, { title: "页面不存在", content: '<div class="resultfalse">该兑换方向不存在。</div>' }, 404);
  const direction = liveReserves(ctx)(found);
  const c = ctx.captcha.current(req.visit);
  const origin = ctx.config.origin;
  const content = exchangePageContent(direction, {
    createBidUrl: ctx.actionUrl(req, "create_bid"),
    captcha: {
      left: `${origin}${ctx.captcha.imagePath(c.leftToken)}`,
      right: `${origin}${ctx.captcha.imagePath(c.rightToken)}`,
      symbol: c.symbol,
    },
    kycRequired: kycRequired(ctx, req, direction),
    token: formToken(exchangeState(ctx).secret, direction),
  });
  return ctx.page(req, { title: `${giveAsset(direction).name} → ${getAsset(direction).name}`, content, bodyClass: "page page_exchange" });
}

function createBid(ctx: ServiceContext, req: ServiceRequest): Reply {
  const direction = findDirection(req.form.get("direction_id") ?? "");
  if (!direction) return ctx.answer(req, { status: "error", status_text: "兑换方向不存在或已关闭。" }, "html");
  if (req.form.get("bid_token") !== formToken(exchangeState(ctx).secret, direction)) {
    return ctx.answer(req, { status: "error", status_text: "表单已过期，请刷新兑换页面后重试。" }, "html");
  }
  const captchaOk = ctx.captcha.check(req.visit, req.form.get("number"));
  const check = checkBid(liveReserves(ctx)(direction), req.form, captchaOk, customerDiscount(ctx, req));
  if (!check.order) {
    return ctx.answer(
      req,
      {
        status: "error",
        // A malformed e-mail alone comes back as a bare top-level field without a message.
        ...(Object.keys(check.fieldErrors).length > 0 || check.records.length > 0
          ? { status_text: "请更正表单中标记的字段后再提交。" }
          : {}),
        ...(Object.keys(check.fieldErrors).length > 0 ? { error_fields: check.fieldErrors } : {}),
        ...(check.records.length > 0 ? { errors: check.records } : {}),
        ...check.topLevel,
      },
      "html",
    );
  }
  if (kycRequired(ctx, req, direction)) {
    const text = req.user ? "该方向需要先通过身份认证，请在账户中心完成认证后再下单。" : "该方向需要先登录并通过身份认证后才能下单。";
    return ctx.answer(req, { status: "error", status_text: text }, "html");
  }
  const order = createOrder(ctx, {
    directionId: direction.id,
    giveAmount: check.order.giveAmount,
    getAmount: check.order.getAmount,
    values: check.order.values,
    email: check.order.email,
    login: req.user?.login ?? null,
    visitId: req.visit.id,
  });
  return ctx.answer(
    req,
    { status: "success", status_text: `订单 #${order.id} 已创建，请按页面提示付款。`, ...orderAnswerFields(ctx, order) },
    "html",
  );
}

export function registerExchangeRoutes(router: Router, ctx: ServiceContext): void {
  exchangeState(ctx);
  ctx.exchange.directionTitle = (id) => {
    const direction = findDirection(id);
    return direction ? `${giveAsset(direction).name} → ${getAsset(direction).name}` : null;
  };
  ctx.home.push(
    () =>
      `<div class="xchange_table_wrap"><div class="xtt_title">兑换方向</div>${directionTableFragment(ctx.config.origin, directionsGiving("55").map(liveReserves(ctx)))}</div>`,
    () => recentTradesWidget(recentTrades(ctx), true),
  );

  router.action("table1_change", (req) => {
    const id = (req.form.get("id") ?? req.query.get("id") ?? "").trim();
    if (directionsGiving(id).length === 0) return json({ status: "error", status_text: "该币种暂无可用的兑换方向。" });
    const fragment = directionTableFragment(ctx.config.origin, directionsGiving(id).map(liveReserves(ctx)));
    // The exchanger's older table endpoint answers crypto give assets under `response`.
    return json(fiatGiveAssets.has(id) ? { status: "success", html: fragment } : { status: "success", response: fragment });
  });

  router.action("exchange_calculator", (req) => {
    const direction = findDirection((req.form.get("id") ?? "").trim());
    if (!direction) return json({ status: "error", status_text: "兑换方向不存在或已关闭。" });
    return json(calculate(liveReserves(ctx)(direction), req.form.get("sum") ?? "", req.form.get("dej") ?? "1", customerDiscount(ctx, req)));
  });

  router.action("create_bid", (req) => createBid(ctx, req));

  router.action("globalajax_action", (req) => {
    const answer: Record<string, unknown> = { status: "success" };
    const withLogo = req.form.get("lc_logo") !== "0";
    if (req.form.get("lchange") === "1") {
      if (exchangeState(ctx).tradesShape === "shortcode")
        answer.html = recentTradesShortcode(recentTrades(ctx), pendingTrades(ctx), withLogo);
      else answer.lb_html = recentTradesWidget(recentTrades(ctx), withLogo);
    }
    return json(answer);
  });

  /** Test control: `shape=widget|shortcode` picks how globalajax_action writes the trades. */
  router.test("exchange/trades-shape", (req) => {
    const shape = req.form.get("shape") ?? req.query.get("shape") ?? "";
    if (shape !== "widget" && shape !== "shortcode") return json({ status: "error", status_text: "shape is widget or shortcode" }, 400);
    exchangeState(ctx).tradesShape = shape;
    ctx.store.changed();
    return json({ status: "success", shape });
  });

  router.page(/^\/(?:zh\/)?exchange-[A-Za-z0-9]+-to-[A-Za-z0-9]+\/?(?:index\.html)?$/i, (req) => exchangePage(ctx, req));

  router.page("/zh/tos/", (req) =>
    ctx.page(req, {
      title: "兑换规则",
      content: `<div class="rules_text">
<p>1. 订单创建后请在 30 分钟内按订单页面的收款信息付款，转账备注填写订单号。</p>
<p>2. 付款账户必须与下单时填写的实名一致；第三方代付的款项将原路退回。</p>
<p>3. 部分兑换方向需先通过身份认证（KYC）。我们可能根据 AML 要求索取补充材料。</p>
<p>4. 汇率在下单时锁定；储备不足时订单将按实际到账金额重新计算或退款。</p>
</div>`,
    }),
  );

  router.prefix(iconPathPrefix, (req) => {
    const png = iconForPath(req.path);
    return png ? bytes(png, "image/png", { "cache-control": "public, max-age=86400" }) : ctx.page(req, { title: "404", content: "" }, 404);
  });
}
