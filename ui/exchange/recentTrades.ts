// The service's recent-exchange widget, read into trades.
import { firstCssUrl, parseHtml, queryAll, queryFirst, queryText, rawAttr } from "../core/htmlScraper";
import { serviceOrigin } from "../core/siteUrl";

export interface RecentExchange {
  id: string;
  date: string;
  fromAmount: string;
  fromCode: string;
  fromIcon?: string;
  toAmount: string;
  toCode: string;
  toIcon?: string;
}

export type RecentExchangeState = "preview" | "loading" | "loaded" | "error";

function iconOf(side: Element | undefined): string | undefined {
  const style = rawAttr(queryFirst(side, ".widget_lchange_ico, .shortcode_lchange_ico"), "style");
  const value = firstCssUrl(style);
  if (!value) return undefined;
  try {
    return new URL(value, serviceOrigin).toString();
  } catch {
    return undefined;
  }
}

export function parseRecentExchanges(html: string): RecentExchange[] {
  if (html.trim() === "") return [];
  const trades: RecentExchange[] = [];
  queryAll(parseHtml(html), ".widget_lchange_line, .shortcode_lchange_line").forEach((line, position) => {
    const [from, to] = queryAll(line, ".widget_lchange_why, .shortcode_lchange_why");
    const date = queryText(line, ".widget_lchange_date, .shortcode_lchange_date");
    const ownId = [...line.classList].find((name) => name.startsWith("lchangeid_"));
    const trade: RecentExchange = {
      id: ownId ?? `${date}-${position}`,
      date,
      fromAmount: queryText(from, ".widget_lchange_sum, .shortcode_lchange_sum"),
      fromCode: queryText(from, ".widget_lchange_name, .shortcode_lchange_name"),
      toAmount: queryText(to, ".widget_lchange_sum, .shortcode_lchange_sum"),
      toCode: queryText(to, ".widget_lchange_name, .shortcode_lchange_name"),
    };
    const fromIcon = iconOf(from);
    const toIcon = iconOf(to);
    if (fromIcon) trade.fromIcon = fromIcon;
    if (toIcon) trade.toIcon = toIcon;
    if (trade.fromAmount && trade.fromCode && trade.toAmount && trade.toCode) trades.push(trade);
  });
  return trades;
}

/** The widget markup of a globalajax_action answer. */
export function recentTradesHtml(answer: Record<string, unknown>): string {
  for (const key of ["lb_html", "html", "response"]) {
    const value = answer[key];
    if (typeof value === "string" && value !== "") return value;
  }
  return "";
}
