// The orders controller: lookup, the tracked order's status with polling, the recent orders,
// clipboard copies and the hand-off to support.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { copyText } from "../core/clipboard";
import { formatTime } from "../core/dateTime";
import { errorMessage, failureNotice, isServiceUnreachable, statusTextOr } from "../core/messages";
import type { Notice } from "../core/notice";
import { startVisibleInterval } from "../core/visibleInterval";
import { InvalidJsonError } from "../core/actionClient";
import { requestOrderLookup, requestOrderRefresh } from "./exchangeRequests";
import { createBidOrigin, orderCreatedMinute } from "./createOutcome";
import type { FoundOrder } from "./createOutcome";
import { readOrderAnswer, readRefreshAnswer } from "./orderAnswer";
import type { OrderIdentity } from "./orderAnswer";
import { orderOverview, paymentDetailsText } from "./orderOverview";
import type { OrderPollingState } from "./orderOverview";
import { initialOrderStatus, offlineRetryMs, pollingPeriodMs, sameOrderStatus } from "./orderStatus";
import type { OrderStatus } from "./orderStatus";
import { loadRecentOrders, rememberOrder, saveRecentOrders } from "./recentOrders";
import { loadTrackedOrder, saveTrackedOrder } from "./trackedOrder";
import type { TrackedOrder } from "./trackedOrder";
import type { RecentOrder, RecentOrderSource } from "./recentOrders";
import { askStatusNotificationPermission, orderNotification, shouldNotifyStatusChange, showStatusNotification } from "./statusNotifier";

export interface OrderLookupForm {
  exchange_id: string;
  email: string;
}

export interface OrdersControllerOptions {
  setIsBusy: (busy: boolean) => void;
  showNotice: (notice: Notice) => void;
  clearNotice: () => void;
  onContactFromOrder: (exchangeId: string, email: string) => void;
  /** Brings the orders tab to the front (a click on a status notification). */
  onShowOrders?: () => void;
  /** A lookup found an order: it may answer whether an order of unknown fate exists. */
  onOrderFound?: (found: FoundOrder) => void;
}

const maxUnreadableInRow = 2;

/** The lookup form's outcome is shown beside its button as well. */
export const orderLookupOrigin = "order-lookup";

const noticeOrigins: Partial<Record<RecentOrderSource, string>> = { created: createBidOrigin, queried: orderLookupOrigin };

const noIdentity: OrderIdentity = { exchangeId: "", email: "" };

function windowFocused(): boolean {
  return typeof document.hasFocus === "function" ? document.hasFocus() : true;
}

export function useOrdersController(options: OrdersControllerOptions) {
  const optionsRef = useRef(options);
  optionsRef.current = options;

  // A reload or a restarted page process goes on following the order tracked before it.
  const [restored] = useState<TrackedOrder | null>(loadTrackedOrder);
  const [orderForm, setOrderForm] = useState<OrderLookupForm>({ exchange_id: "", email: "" });
  const [orderStatus, setOrderStatus] = useState<OrderStatus>(restored?.status ?? initialOrderStatus);
  const [orderHash, setOrderHash] = useState(restored?.hash ?? "");
  const [orderPollingState, setOrderPollingState] = useState<OrderPollingState>(() =>
    restored === null ? "idle" : restored.status.isTerminal ? "stopped" : "polling",
  );
  const [lastUpdate, setLastUpdate] = useState("");
  const [isLookingUp, setIsLookingUp] = useState(false);
  // Polling steps in a row that found the service unreachable; each one waits longer.
  const [offlineFailures, setOfflineFailures] = useState(0);
  const [recentOrders, setRecentOrders] = useState<RecentOrder[]>(() => loadRecentOrders());

  const live = useRef({ orderForm, orderStatus, orderHash, recentOrders });
  live.current = { orderForm, orderStatus, orderHash, recentOrders };
  // The tracked order's own number and e-mail, whatever the lookup form holds meanwhile.
  const identityRef = useRef<OrderIdentity>(restored?.identity ?? noIdentity);
  const refreshingRef = useRef(false);
  // Unreadable (non-JSON) polling answers in a row; a stray one does not end polling.
  const unreadableRef = useRef(0);

  const remember = useCallback((identity: OrderIdentity, hash: string, status: OrderStatus, source: RecentOrderSource) => {
    const next = rememberOrder(
      live.current.recentOrders,
      { ...identity, hash, statusText: status.statusText, summary: status.summary, source },
      new Date(),
    );
    if (!next) return;
    live.current.recentOrders = next;
    setRecentOrders(next);
    saveRecentOrders(next);
  }, []);

  const takeStatus = useCallback(
    (reading: OrderStatus, hash: string, identity: OrderIdentity, source: RecentOrderSource) => {
      // An unchanged reading keeps the status on screen, so a poll re-renders only what it changed.
      const status = sameOrderStatus(live.current.orderStatus, reading) ? live.current.orderStatus : reading;
      live.current.orderStatus = status;
      live.current.orderHash = hash;
      identityRef.current = identity;
      setOrderStatus(status);
      setOrderHash(hash);
      setLastUpdate(formatTime(new Date()));
      setOrderPollingState(hash !== "" && !status.isTerminal ? "polling" : "stopped");
      setOfflineFailures(0);
      saveTrackedOrder({ hash, identity, status });
      remember(identity, hash, status, source);
    },
    [remember],
  );

  const handleOrderResponse = useCallback(
    (answer: unknown, fallbackText: string, source: RecentOrderSource, request: OrderIdentity = noIdentity): boolean => {
      const origin = noticeOrigins[source];
      const reading = readOrderAnswer(answer, {
        trackedHash: live.current.orderHash,
        fallbackText,
        request,
        created: source === "created",
      });
      if (reading.kind === "untracked") {
        // The tracked order stays as it is; the new one waits in the list and the lookup form.
        remember(reading.identity, "", reading.status, source);
        setOrderForm({ exchange_id: reading.identity.exchangeId, email: reading.identity.email });
        optionsRef.current.showNotice({ tone: "success", text: reading.text, lasting: true, ...(origin ? { origin } : {}) });
        return true;
      }
      if (reading.kind !== "order") {
        optionsRef.current.showNotice({ tone: "error", text: reading.text, ...(origin ? { origin } : {}) });
        return false;
      }
      takeStatus(reading.status, reading.hash, reading.identity, source);
      optionsRef.current.showNotice({ ...reading.notice, ...(origin ? { origin } : {}) });
      return true;
    },
    [takeStatus, remember],
  );

  // A lookup of another order leaves the tracked one alone until it finds an order to track.
  const handleCheckOrderStatus = useCallback(async () => {
    askStatusNotificationPermission();
    const { exchange_id, email } = live.current.orderForm;
    const opts = optionsRef.current;
    setIsLookingUp(true);
    opts.setIsBusy(true);
    opts.clearNotice();
    try {
      const answer = await requestOrderLookup(exchange_id, email);
      if (handleOrderResponse(answer, "查询完成", "queried", { exchangeId: exchange_id, email })) {
        const { exchangeId, email: ownEmail } = identityRef.current;
        const createdMinute = orderCreatedMinute(live.current.orderStatus.details);
        optionsRef.current.onOrderFound?.({ exchangeId, email: ownEmail, createdMinute });
      }
    } catch (error) {
      optionsRef.current.showNotice({ ...failureNotice(error), origin: orderLookupOrigin });
    } finally {
      setIsLookingUp(false);
      optionsRef.current.setIsBusy(false);
    }
  }, [handleOrderResponse]);

  /** One refresh of the tracked order; a failed one keeps the status and ends polling. */
  const refreshOnce = useCallback(
    async (manual: boolean) => {
      const hash = live.current.orderHash;
      refreshingRef.current = true;
      if (manual) setOrderPollingState("checking");
      try {
        const answer = await requestOrderRefresh(hash);
        // Another order was looked up meanwhile: this answer is about an order no longer tracked.
        if (live.current.orderHash !== hash) return;
        const reading = readRefreshAnswer(answer, hash, identityRef.current);
        if (reading.kind === "failed") {
          setOrderPollingState("error");
          if (manual) optionsRef.current.showNotice({ tone: "error", text: reading.text });
          return;
        }
        unreadableRef.current = 0;
        const previous = live.current.orderStatus.statusText;
        takeStatus(reading.status, reading.hash, reading.identity, "refreshed");
        if (manual) optionsRef.current.showNotice({ tone: "success", text: statusTextOr(answer, "状态已刷新") });
        else if (shouldNotifyStatusChange(previous, reading.status.statusText, windowFocused())) {
          void showStatusNotification(
            orderNotification(reading.identity.exchangeId, reading.status.statusText, () => optionsRef.current.onShowOrders?.()),
          );
        }
      } catch (error) {
        if (live.current.orderHash !== hash) return;
        // An unreachable service is waited out, more slowly each time; a stray unreadable answer
        // is skipped; anything else, or unreadable answers in a row, ends polling.
        if (!manual && error instanceof InvalidJsonError && unreadableRef.current < maxUnreadableInRow) {
          unreadableRef.current += 1;
          return;
        }
        if (isServiceUnreachable(error)) {
          setOrderPollingState("offline");
          setOfflineFailures((failures) => failures + 1);
        } else setOrderPollingState("error");
        if (manual) optionsRef.current.showNotice({ tone: "info", text: errorMessage(error), lasting: true });
      } finally {
        refreshingRef.current = false;
      }
    },
    [takeStatus],
  );

  const handleManualOrderRefresh = useCallback(async () => {
    if (live.current.orderHash.trim() === "") {
      optionsRef.current.showNotice({ tone: "info", text: "当前没有可轮询的订单 hash，请先查询订单。" });
      return;
    }
    if (refreshingRef.current) {
      optionsRef.current.showNotice({ tone: "info", text: "订单状态正在刷新，请稍等。" });
      return;
    }
    await refreshOnce(true);
  }, [refreshOnce]);

  const refreshPollingOrder = useCallback(async () => {
    if (live.current.orderHash.trim() === "" || refreshingRef.current) return;
    await refreshOnce(false);
  }, [refreshOnce]);

  // Polling: only while an unfinished order is tracked and the page is visible.
  const offline = orderPollingState === "offline";
  const period = offline ? offlineRetryMs(pollingPeriodMs(orderStatus), offlineFailures) : pollingPeriodMs(orderStatus);
  const shouldPoll = (orderPollingState === "polling" || offline) && orderHash.trim() !== "" && !orderStatus.isTerminal;
  useEffect(() => {
    if (!shouldPoll) return;
    return startVisibleInterval(() => void refreshPollingOrder(), period);
  }, [shouldPoll, period, orderHash, refreshPollingOrder]);

  const handleCopyText = useCallback(async (text: string, label: string) => {
    optionsRef.current.showNotice(await copyText(text, label));
  }, []);

  const copyPaymentDetails = useCallback(async () => {
    const text = paymentDetailsText(live.current.orderStatus);
    if (text === "") {
      optionsRef.current.showNotice({ tone: "info", text: "当前订单还没有解析到付款/收款信息。" });
      return;
    }
    await handleCopyText(text, "付款/收款信息");
  }, [handleCopyText]);

  const handleContactFromOrder = useCallback(() => {
    const { orderForm: form, orderHash: hash } = live.current;
    const exchangeId = form.exchange_id.trim() || identityRef.current.exchangeId || hash.trim();
    const email = form.email.trim() || identityRef.current.email;
    if (exchangeId === "" && email === "") {
      optionsRef.current.showNotice({ tone: "info", text: "请先输入订单号或邮箱，我会帮你带到反馈表单。" });
      return;
    }
    optionsRef.current.onContactFromOrder(exchangeId, email);
    optionsRef.current.showNotice({ tone: "info", text: "已带入订单信息到反馈表单。" });
  }, []);

  const applyRecentOrder = useCallback((order: RecentOrder) => {
    setOrderForm({ exchange_id: order.exchangeId, email: order.email });
    live.current.orderHash = order.hash;
    setOrderHash(order.hash);
    identityRef.current = { exchangeId: order.exchangeId, email: order.email };
    saveTrackedOrder({ hash: order.hash, identity: identityRef.current, status: live.current.orderStatus });
    optionsRef.current.showNotice({ tone: "info", text: "已回填最近订单，可直接刷新状态。" });
  }, []);

  const clearRecentOrders = useCallback(() => {
    live.current.recentOrders = [];
    setRecentOrders([]);
    saveRecentOrders([]);
    optionsRef.current.showNotice({ tone: "info", text: "最近订单记录已清空。" });
  }, []);

  const overview = useMemo(
    () => orderOverview(orderStatus, orderHash, orderPollingState, lastUpdate, period),
    [orderStatus, orderHash, orderPollingState, lastUpdate, period],
  );

  const handleOrderPrimaryAction = useCallback(() => {
    switch (overview.nextAction) {
      case "query":
        return void handleCheckOrderStatus();
      case "refresh":
        return void handleManualOrderRefresh();
      case "copy-payment":
        return void copyPaymentDetails();
      default:
        return handleContactFromOrder();
    }
  }, [overview.nextAction, handleCheckOrderStatus, handleManualOrderRefresh, copyPaymentDetails, handleContactFromOrder]);

  return {
    orderForm,
    orderStatus,
    orderHash,
    orderPollingState,
    lastUpdate,
    isLookingUp,
    recentOrders,
    orderOverview: overview,
    setOrderForm,
    handleCheckOrderStatus,
    handleManualOrderRefresh,
    handleOrderPrimaryAction,
    handleCopyText,
    handleContactFromOrder,
    applyRecentOrder,
    clearRecentOrders,
    handleOrderResponse,
    refreshPollingOrder,
  };
}

export type OrdersController = ReturnType<typeof useOrdersController>;
