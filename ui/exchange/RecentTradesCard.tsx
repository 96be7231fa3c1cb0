import { ChevronRight, Clock, LoaderCircle, RefreshCw } from "lucide-react";
import { CurrencyAvatar } from "../core/CurrencyAvatar";
import { showServiceTime } from "./serviceTime";
import type { ExchangeController } from "./useExchangeController";

export function RecentTradesCard({ exchange }: { exchange: ExchangeController }) {
  const loading = exchange.recentExchangeState === "loading";
  return (
    <section className="recent-card" aria-label="最近成交">
      <div className="recent-head">
        <div className="section-title">
          <Clock size={18} aria-hidden="true" />
          <div>
            <small>Recent exchange</small>
            <h2>最近成交</h2>
          </div>
        </div>
        <button type="button" className="ghost-button" disabled={loading} onClick={() => void exchange.handleRefreshRecentExchanges(true)}>
          {loading ? <LoaderCircle size={16} className="spin" aria-hidden="true" /> : <RefreshCw size={16} aria-hidden="true" />}
          刷新
        </button>
      </div>
      <p className="recent-message">{exchange.recentExchangeMessage}</p>
      <div className="recent-list">
        {exchange.recentExchanges.slice(0, 3).map((trade) => (
          <article key={trade.id} className="recent-item">
            <div className="recent-date">{trade.date ? showServiceTime(trade.date) : "刚刚"}</div>
            <div className="recent-flow">
              <span>
                <CurrencyAvatar asset={{ code: trade.fromCode, iconUrl: trade.fromIcon }} fallbackLength={1} />
                <b>{trade.fromAmount}</b> {trade.fromCode}
              </span>
              <ChevronRight size={14} aria-hidden="true" />
              <span>
                <CurrencyAvatar asset={{ code: trade.toCode, iconUrl: trade.toIcon }} fallbackLength={1} />
                <b>{trade.toAmount}</b> {trade.toCode}
              </span>
            </div>
          </article>
        ))}
      </div>
    </section>
  );
}
