import type { ServiceContext } from "../context";
import { type Order, type OrdersState, newOrder, settle } from "./model";

// The persisted order book. Every read settles the order first, so what is served always
// reflects the time that has passed.

function orderBook(ctx: ServiceContext): OrdersState {
  return ctx.store.bucket<OrdersState>("orders", () => ({ orders: {} }));
}

function settled(ctx: ServiceContext, order: Order | undefined): Order | undefined {
  if (order && settle(order, ctx.now(), ctx.config.reviewDelayMs)) ctx.store.changed();
  return order;
}

export function createOrder(ctx: ServiceContext, fields: Omit<Parameters<typeof newOrder>[0], "id" | "createdAt">): Order {
  const order = newOrder({ ...fields, id: ctx.store.nextId("order", 1025), createdAt: ctx.now() });
  orderBook(ctx).orders[order.hash] = order;
  ctx.store.changed();
  return order;
}

export function orderByHash(ctx: ServiceContext, hash: string): Order | undefined {
  return settled(ctx, Object.hasOwn(orderBook(ctx).orders, hash) ? orderBook(ctx).orders[hash] : undefined);
}

export function orderById(ctx: ServiceContext, id: number): Order | undefined {
  return settled(
    ctx,
    Object.values(orderBook(ctx).orders).find((o) => o.id === id),
  );
}

/** Every order, settled, newest first. */
export function allOrders(ctx: ServiceContext): Order[] {
  return Object.values(orderBook(ctx).orders)
    .map((o) => settled(ctx, o)!)
    .sort((a, b) => b.createdAt - a.createdAt);
}

/** Seconds the status page suggests between two checks. */
export function refreshSeconds(ctx: ServiceContext): number {
  return Math.max(5, Math.round(ctx.config.reviewDelayMs / 2000));
}
