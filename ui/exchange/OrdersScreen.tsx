import { CircleCheck, Clipboard, ClipboardList, Clock, Copy, Headset, LoaderCircle, RefreshCw, TriangleAlert, Wallet } from "lucide-react";
import { memo } from "react";
import type { ReactNode } from "react";
import { formatDateTime } from "../core/dateTime";
import { InlineConfirm } from "../core/InlineConfirm";
import { typedText } from "../core/typedNumber";
import { FormOutcome } from "../core/NoticeBanner";
import { recentOrdersLimit } from "./recentOrders";
import { showServiceTime } from "./serviceTime";
import { isSupportAction } from "./orderStatus";
import type { OrderDetail, OrderStatus } from "./orderStatus";
import type { RecentOrder } from "./recentOrders";
import { orderLookupOrigin } from "./useOrdersController";
import type { OrderLookupForm, OrdersController } from "./useOrdersController";

export interface OrdersScreenProps {
  isBusy: boolean;
  orders: OrdersController;
  /** A found order that may be older than a locked create: is it that attempt? */
  lockQuestion?: { exchangeId: string; onAnswer: (isAttempt: boolean) => void } | null;
}

function CopyButton({ label, onCopy }: { label: string; onCopy: () => void }) {
  return (
    <button type="button" className="copy-button" aria-label={label} onClick={onCopy}>
      <Copy size={15} aria-hidden="true" />
    </button>
  );
}

type CopyText = OrdersController["handleCopyText"];

function OrderDetailRow({ detail, onCopy }: { detail: OrderDetail; onCopy: CopyText }) {
  return (
    <div>
      <dt>{detail.label}</dt>
      <dd className="copyable-value">
        <b>{showServiceTime(detail.value)}</b>
        {detail.value.trim() !== "" && <CopyButton label={`复制${detail.label}`} onCopy={() => void onCopy(detail.value, detail.label)} />}
      </dd>
    </div>
  );
}

// The parts below are memoised: a poll that changes only the update times re-renders no more
// than those two lines, which matters for a page left open for hours.

const OrdersHero = memo(function OrdersHero() {
  return (
    <div className="hero-card compact">
      <div>
        <p className="eyebrow">Orders</p>
        <h2>订单查询</h2>
      </div>
      <ClipboardList size={26} aria-hidden="true" />
    </div>
  );
});

interface LookupFormProps {
  form: OrderLookupForm;
  isBusy: boolean;
  isLookingUp: boolean;
  setForm: OrdersController["setOrderForm"];
  onCheck: OrdersController["handleCheckOrderStatus"];
}

const OrderLookupCard = memo(function OrderLookupCard({ form, isBusy, isLookingUp, setForm, onCheck }: LookupFormProps) {
  return (
    <section className="form-card" aria-label="订单查询">
      <label>
        <span>Exchange ID</span>
        <input
          value={form.exchange_id}
          placeholder="输入订单号"
          inputMode="numeric"
          onChange={(event) => setForm({ ...form, exchange_id: typedText(event.target.value, "numeric") })}
        />
      </label>
      <label>
        <span>邮箱</span>
        <input
          type="email"
          inputMode="email"
          value={form.email}
          placeholder="订单邮箱"
          onChange={(event) => setForm({ ...form, email: event.target.value })}
        />
      </label>
      <button type="button" className="primary-action" disabled={isBusy} onClick={() => void onCheck()}>
        {isLookingUp ? <LoaderCircle size={18} className="spin" aria-hidden="true" /> : <ClipboardList size={18} aria-hidden="true" />}
        查询订单状态
      </button>
      <FormOutcome origin={orderLookupOrigin} />
    </section>
  );
});

interface RecentOrderItemProps {
  order: RecentOrder;
  onApply: OrdersController["applyRecentOrder"];
  onCopy: CopyText;
}

const RecentOrderItem = memo(function RecentOrderItem({ order, onApply, onCopy }: RecentOrderItemProps) {
  return (
    <div className="recent-order-item">
      <button type="button" className="recent-order-apply" onClick={() => onApply(order)}>
        <span>
          {order.exchangeId || order.hash || "订单记录"}
          {order.email && <small> {order.email}</small>}
        </span>
        <b>{order.statusText}</b>
        <small>{formatDateTime(order.updatedAt)}</small>
      </button>
      {order.hash && <CopyButton label="复制最近订单 Hash" onCopy={() => void onCopy(order.hash, "订单 Hash")} />}
    </div>
  );
});

interface OrderDetailsProps {
  status: OrderStatus;
  onCopy: CopyText;
  onContact: () => void;
}

/** The next step, the payment details, the other rows and the page's own buttons. */
const OrderDetails = memo(function OrderDetails({ status, onCopy, onContact }: OrderDetailsProps) {
  const payment = status.details.filter((detail) => detail.kind === "payment");
  const others = status.details.filter((detail) => detail.kind !== "payment");
  const siteActions = status.actions.filter((action) => !isSupportAction(action));
  const supportAction = status.actions.find(isSupportAction);
  return (
    <>
      <div className="next-action-card">
        <small>下一步</small>
        <p>{status.nextAction}</p>
      </div>
      {payment.length > 0 && (
        <section className="payment-detail-card" aria-label="付款/收款信息">
          <div className="section-title">
            <Wallet size={18} aria-hidden="true" />
            <div>
              <small>Payment details</small>
              <h3>付款/收款信息</h3>
            </div>
          </div>
          <dl className="order-detail-list">
            {payment.map((detail) => (
              <OrderDetailRow key={detail.label} detail={detail} onCopy={onCopy} />
            ))}
          </dl>
        </section>
      )}
      {others.length > 0 && (
        <dl className="order-detail-list" aria-label="订单详情">
          {others.map((detail) => (
            <OrderDetailRow key={detail.label} detail={detail} onCopy={onCopy} />
          ))}
        </dl>
      )}
      {status.actions.length > 0 && (
        <div className="order-actions-note">
          {siteActions.length > 0 && <p>在网站的订单页面上完成：{siteActions.join("、")}</p>}
          {supportAction !== undefined && (
            <button type="button" className="ghost-button" onClick={onContact}>
              <Headset size={16} aria-hidden="true" />
              {supportAction}
            </button>
          )}
        </div>
      )}
    </>
  );
});

export function OrdersScreen({ isBusy, orders, lockQuestion }: OrdersScreenProps) {
  const overview = orders.orderOverview;
  const checking = overview.isChecking;
  const overviewIcon: ReactNode = checking ? (
    <LoaderCircle size={22} className="spin" aria-hidden="true" />
  ) : overview.tone === "success" ? (
    <CircleCheck size={22} aria-hidden="true" />
  ) : overview.tone === "danger" ? (
    <TriangleAlert size={22} aria-hidden="true" />
  ) : overview.tone === "active" ? (
    <RefreshCw size={22} aria-hidden="true" />
  ) : (
    <Clock size={22} aria-hidden="true" />
  );
  const primaryIcon: ReactNode = checking ? (
    <LoaderCircle size={17} className="spin" aria-hidden="true" />
  ) : overview.nextAction === "support" ? (
    <Headset size={17} aria-hidden="true" />
  ) : overview.nextAction === "copy-payment" ? (
    <Copy size={17} aria-hidden="true" />
  ) : overview.nextAction === "refresh" ? (
    <RefreshCw size={17} aria-hidden="true" />
  ) : (
    <Clipboard size={17} aria-hidden="true" />
  );
  const primaryDisabled =
    checking || (overview.nextAction === "query" && isBusy) || (overview.nextAction === "refresh" && !overview.canRefresh);

  return (
    <section className="screen-stack" aria-label="订单">
      <OrdersHero />
      <OrderLookupCard
        form={orders.orderForm}
        isBusy={isBusy}
        isLookingUp={orders.isLookingUp}
        setForm={orders.setOrderForm}
        onCheck={orders.handleCheckOrderStatus}
      />
      {lockQuestion && (
        <InlineConfirm
          label="核对下单结果"
          eyebrow="Unknown outcome"
          title="这是刚才提交的订单吗？"
          message={`找到的订单${lockQuestion.exchangeId ? ` #${lockQuestion.exchangeId}` : ""}不能确定是在锁定的那次提交之后创建的，可能是更早的订单。确认它就是刚才提交的订单后，才解除下单锁定。`}
          confirmIcon={<CircleCheck size={17} aria-hidden="true" />}
          confirmText="是，解除锁定"
          cancelText="不是，保持锁定"
          isBusy={false}
          onCancel={() => lockQuestion.onAnswer(false)}
          onConfirm={() => lockQuestion.onAnswer(true)}
        />
      )}

      <section className="recent-orders-card" aria-label="最近订单">
        <div className="section-title split-title">
          <div>
            <small>Recent orders</small>
            <h2>最近订单</h2>
          </div>
          {orders.recentOrders.length > 0 && (
            <button type="button" className="ghost-button" onClick={orders.clearRecentOrders}>
              清空
            </button>
          )}
        </div>
        {orders.recentOrders.length === 0 ? (
          <p className="recent-message">创建或查询订单后，这里会保留最近 {recentOrdersLimit} 条记录。</p>
        ) : (
          <div className="recent-order-list">
            {orders.recentOrders.map((order) => (
              <RecentOrderItem key={order.key} order={order} onApply={orders.applyRecentOrder} onCopy={orders.handleCopyText} />
            ))}
          </div>
        )}
      </section>

      <section className={`order-status-card ${overview.tone}`} aria-label="订单状态">
        <div className="order-overview-band">
          <div className="order-overview-icon">{overviewIcon}</div>
          <div>
            <small>
              {overview.pollingLabel} · {overview.toneLabel}
            </small>
            <strong>{overview.title}</strong>
            <p>{overview.detail}</p>
            {overview.connectionText && (
              <p className="order-connection" role="status">
                {overview.connectionText}
              </p>
            )}
          </div>
        </div>
        <div className="order-command-row">
          <button type="button" className="primary-action" disabled={primaryDisabled} onClick={orders.handleOrderPrimaryAction}>
            {primaryIcon}
            {overview.nextActionLabel}
          </button>
          <button type="button" className="ghost-button" onClick={orders.handleContactFromOrder}>
            <Headset size={16} aria-hidden="true" />
            支持
          </button>
          <button
            type="button"
            className="ghost-button"
            disabled={!overview.canRefresh}
            onClick={() => void orders.handleManualOrderRefresh()}
          >
            {checking ? <LoaderCircle size={16} className="spin" aria-hidden="true" /> : <RefreshCw size={16} aria-hidden="true" />}
            刷新
          </button>
        </div>
        <div className="rate-grid">
          <div>
            <span>订单 Hash</span>
            <div className="copyable-value">
              <b>{orders.orderHash || "查询后显示"}</b>
              {orders.orderHash && (
                <CopyButton label="复制订单 Hash" onCopy={() => void orders.handleCopyText(orders.orderHash, "订单 Hash")} />
              )}
            </div>
          </div>
          <div>
            <span>刷新间隔</span>
            <b>{overview.refreshText}</b>
          </div>
          <div>
            <span>最后更新</span>
            <b>{overview.lastUpdateText}</b>
          </div>
        </div>
        <div className="order-stat-grid">
          <div>
            <span>付款字段</span>
            <b>{overview.paymentCount}</b>
          </div>
          <div>
            <span>可复制项</span>
            <b>{overview.copyableCount}</b>
          </div>
          <div>
            <span>支持建议</span>
            <b>{overview.shouldContactSupport ? "建议联系" : "按状态处理"}</b>
          </div>
        </div>
        <OrderDetails status={orders.orderStatus} onCopy={orders.handleCopyText} onContact={orders.handleContactFromOrder} />
      </section>
    </section>
  );
}
