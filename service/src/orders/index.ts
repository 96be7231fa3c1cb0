import type { ServiceContext } from "../context";
import { json, notFound, redirect, type Reply } from "../http/reply";
import type { Router, ServiceRequest } from "../http/router";
import { orderByHash, orderById, refreshSeconds } from "./book";
import { type Order, advance, orderStatuses, type OrderStatus } from "./model";
import { orderPagePath, orderPageUrl, orderStatusFragment, statusLabels } from "./markup";

/** The answer fields that carry an order: its status block, page address and ids. */
export function orderAnswerFields(ctx: ServiceContext, order: Order, htmlKey: "html" | "response" = "html"): Record<string, unknown> {
  return {
    [htmlKey]: orderStatusFragment(order, refreshSeconds(ctx)),
    url: orderPageUrl(ctx.config.origin, order),
    exchange_id: String(order.id),
    id: String(order.id),
  };
}

function checkStatus(ctx: ServiceContext, req: ServiceRequest): Reply {
  const exchangeId = (req.form.get("exchange_id") ?? "").trim();
  const email = (req.form.get("email") ?? "").trim();
  const errors: Record<string, string> = {};
  if (!/^\d+$/.test(exchangeId)) errors.exchange_id = exchangeId ? "订单号只包含数字。" : "请输入订单号。";
  if (!email) errors.email = "请输入下单时填写的邮箱。";
  if (Object.keys(errors).length > 0) {
    return json({ status: "error", status_text: Object.values(errors)[0], error_fields: errors });
  }
  const order = orderById(ctx, Number(exchangeId));
  if (!order || order.email.toLowerCase() !== email.toLowerCase()) {
    return json({ status: "error", status_text: "未找到该订单，请检查订单号和邮箱。" });
  }
  return json({
    status: "success",
    status_text: `已找到订单 #${order.id}：${statusLabels[order.status]}`,
    ...orderAnswerFields(ctx, order),
  });
}

function refreshStatus(ctx: ServiceContext, req: ServiceRequest): Reply {
  const hash = (req.form.get("hashed") ?? req.query.get("hashed") ?? "").trim();
  const order = hash ? orderByHash(ctx, hash) : undefined;
  if (!order) return json({ status: "error", status_text: "订单不存在或链接已失效。" });
  return json({ status: "success", status_text: `订单状态：${statusLabels[order.status]}`, ...orderAnswerFields(ctx, order, "response") });
}

function statusPage(ctx: ServiceContext, req: ServiceRequest): Reply {
  const order = orderByHash(ctx, req.query.get("hashed") ?? "");
  if (!order) return ctx.page(req, { title: "订单不存在", content: '<div class="resultfalse">订单不存在或链接已失效。</div>' }, 404);
  return ctx.page(req, {
    title: `订单 #${order.id}`,
    content: orderStatusFragment(order, refreshSeconds(ctx)),
    bodyClass: "page page_status_bids",
  });
}

/** The customer's own buttons on the status page: "I have paid" and "cancel". */
function statusPageAction(ctx: ServiceContext, req: ServiceRequest): Reply {
  const hash = req.query.get("hashed") ?? req.form.get("hashed") ?? "";
  const order = orderByHash(ctx, hash);
  if (!order) return notFound();
  const action = req.form.get("action");
  if (action === "paid" && order.status === "new") {
    order.plan = "complete";
    advance(order, ctx.now(), "paid");
    ctx.store.changed();
  } else if (action === "cancel" && order.status === "new") {
    advance(order, ctx.now(), "cancel");
    ctx.store.changed();
  }
  return redirect(`${orderPagePath}?hashed=${order.hash}`);
}

function checkStatusPage(ctx: ServiceContext, req: ServiceRequest): Reply {
  const action = ctx.actionUrl(req, "checkstatusform", {}, { amp: true });
  return ctx.page(req, {
    title: "订单查询",
    content: `<form method="post" class="ajax_post_form checkstatus_form" action="${action}">
  <div class="form_field_line"><label class="form_field_label" for="cs_exchange_id">订单号:</label><div class="form_field_ins"><input type="text" id="cs_exchange_id" name="exchange_id" value=""></div></div>
  <div class="form_field_line"><label class="form_field_label" for="cs_email">邮箱:</label><div class="form_field_ins"><input type="email" id="cs_email" name="email" value=""></div></div>
  <input type="submit" name="submit" value="Check">
</form>
<div class="resultgo"></div>`,
  });
}

/** Test control: move an order on (`to` = a status name, else one step). Finds it by `id` or `hash`. */
function advanceControl(ctx: ServiceContext, req: ServiceRequest): Reply {
  const param = (name: string) => req.form.get(name) ?? req.query.get(name) ?? "";
  const to = param("to");
  if (to && !orderStatuses.includes(to as OrderStatus)) {
    return json({ status: "error", status_text: `unknown status ${to}; one of ${orderStatuses.join(", ")}` }, 400);
  }
  const order = param("hash") ? orderByHash(ctx, param("hash")) : orderById(ctx, Number(param("id")));
  if (!order) return json({ status: "error", status_text: "no such order" }, 404);
  const moved = advance(order, ctx.now(), (to || undefined) as OrderStatus | undefined);
  if (moved) ctx.store.changed();
  return json({ status: "success", moved, id: order.id, hash: order.hash, order_status: order.status });
}

export function registerOrderRoutes(router: Router, ctx: ServiceContext): void {
  router.action("checkstatusform", (req) => checkStatus(ctx, req));
  router.action("refresh_status_bids", (req) => refreshStatus(ctx, req));
  router.page(orderPagePath, (req) => statusPage(ctx, req));
  router.post(orderPagePath, (req) => statusPageAction(ctx, req));
  router.page("/zh/checkstatus/", (req) => checkStatusPage(ctx, req));
  router.test("orders/advance", (req) => advanceControl(ctx, req));
}
