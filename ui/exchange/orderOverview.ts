// The status card's summary of the tracked order.
import type { OrderStatus, OrderTone } from "./orderStatus";

/** "offline": polling goes on, more slowly, while the service cannot be reached. */
export type OrderPollingState = "idle" | "checking" | "polling" | "offline" | "stopped" | "error";
type OverviewTone = OrderTone | "neutral";
type NextAction = "query" | "support" | "copy-payment" | "refresh";

export interface OrderOverview {
  hasStatus: boolean;
  tone: OverviewTone;
  title: string;
  detail: string;
  nextAction: NextAction;
  nextActionLabel: string;
  paymentCount: number;
  copyableCount: number;
  isChecking: boolean;
  canRefresh: boolean;
  shouldContactSupport: boolean;
  pollingLabel: string;
  toneLabel: string;
  refreshText: string;
  lastUpdateText: string;
  /** While the service cannot be reached: what the card says about it; otherwise empty. */
  connectionText: string;
}

const pollingLabels: Record<OrderPollingState, string> = {
  polling: "自动轮询中",
  offline: "无法连接服务",
  checking: "正在查询",
  stopped: "已停止",
  error: "刷新异常",
  idle: "手动查询",
};

const toneLabels: Record<OverviewTone, string> = {
  success: "已完成",
  danger: "需处理",
  active: "处理中",
  waiting: "待操作",
  neutral: "未查询",
};

const blank = (text: string) => text.trim() === "";

export function orderOverview(
  status: OrderStatus,
  hash: string,
  pollingState: OrderPollingState,
  lastUpdate: string,
  retryMs = 0,
): OrderOverview {
  const hasStatus = !blank(hash) || !blank(status.rawText) || status.details.length > 0;
  const tone: OverviewTone = pollingState === "error" ? "danger" : hasStatus ? status.tone : "neutral";
  const filled = status.details.filter((detail) => !blank(detail.value));
  const paymentCount = filled.filter((detail) => detail.kind === "payment").length;
  const isChecking = pollingState === "checking";
  let nextAction: NextAction;
  let nextActionLabel: string;
  if (!hasStatus) [nextAction, nextActionLabel] = ["query", "查询订单"];
  else if (tone === "danger") [nextAction, nextActionLabel] = ["support", "联系支持"];
  else if (paymentCount > 0 && tone === "waiting") [nextAction, nextActionLabel] = ["copy-payment", "复制付款信息"];
  else if (status.isTerminal) [nextAction, nextActionLabel] = ["support", "咨询订单"];
  else [nextAction, nextActionLabel] = ["refresh", "刷新状态"];
  return {
    hasStatus,
    tone,
    title: hasStatus ? status.statusText : "等待查询订单",
    detail: hasStatus ? status.summary : "输入订单号和邮箱后查询，或从最近订单回填后刷新。",
    nextAction,
    nextActionLabel,
    paymentCount,
    copyableCount: filled.length + (blank(hash) ? 0 : 1),
    isChecking,
    canRefresh: !blank(hash) && !isChecking,
    shouldContactSupport: tone === "danger" || pollingState === "error",
    pollingLabel: pollingLabels[pollingState],
    toneLabel: toneLabels[tone],
    refreshText: status.refreshSeconds ? `${status.refreshSeconds}s` : "等待同步",
    lastUpdateText: lastUpdate || "尚未刷新",
    connectionText:
      pollingState === "offline"
        ? `暂时无法连接服务，显示的是最后一次获取的状态。约 ${Math.round(retryMs / 1000)} 秒后自动再次连接，恢复后自动更新。`
        : "",
  };
}

/** The lines "<label>: <value>" of the payment details, for the clipboard. */
export function paymentDetailsText(status: OrderStatus): string {
  return status.details
    .filter((detail) => detail.kind === "payment" && !blank(detail.value))
    .map((detail) => `${detail.label}: ${detail.value}`)
    .join("\n");
}
