// The service calls of the exchange and orders screens.
import { callAction, fetchSitePage } from "../core/actionClient";
import type { FormRecord } from "../core/actionClient";
import type { ActionAnswer } from "../core/messages";
import { getSiteSession } from "../core/siteSession";

export async function requestCalculation(directionId: string, amount: string): Promise<ActionAnswer> {
  return callAction<ActionAnswer>(await getSiteSession(), "exchange_calculator", {
    body: { id: directionId, sum: amount, dej: 1, cd: "" },
  });
}

export async function requestDirections(giveAssetId: string): Promise<ActionAnswer> {
  return callAction<ActionAnswer>(await getSiteSession(), "table1_change", { body: { id: giveAssetId } });
}

export async function requestRecentTrades(count = 1, withLogo = true): Promise<ActionAnswer> {
  return callAction<ActionAnswer>(await getSiteSession(), "globalajax_action", {
    body: { set: 1, lchange: 1, lc_count: count, lc_logo: withLogo ? 1 : 0 },
  });
}

export function fetchExchangePage(url: string): Promise<string> {
  return fetchSitePage(url.startsWith("/") ? url : `/${url}`);
}

/** Posts an order; `onSending` runs once the visit is ready and the request goes to the host. */
export async function requestCreateBid(body: FormRecord, onSending: () => void = () => {}): Promise<ActionAnswer> {
  const session = await getSiteSession();
  onSending();
  return callAction<ActionAnswer>(session, "create_bid", { body });
}

export async function requestOrderLookup(exchangeId: string, email: string): Promise<ActionAnswer> {
  return callAction<ActionAnswer>(await getSiteSession(), "checkstatusform", {
    body: { exchange_id: exchangeId, email, submit: "Check" },
  });
}

export async function requestOrderRefresh(hash: string): Promise<ActionAnswer> {
  return callAction<ActionAnswer>(await getSiteSession(), "refresh_status_bids", {
    query: { auto_check: "1" },
    body: { hashed: hash },
  });
}
