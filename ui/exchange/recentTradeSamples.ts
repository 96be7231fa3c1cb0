import { uploadsUrl } from "./catalog";
import type { RecentExchange } from "./recentTrades";

export const recentTradeSamples: readonly RecentExchange[] = [
  {
    id: "snapshot-1",
    date: "13.06.2026, 09:44",
    fromAmount: "1011.44",
    fromCode: "CNY",
    fromIcon: uploadsUrl("Alipay.png"),
    toAmount: "133.0995",
    toCode: "USDT",
    toIcon: uploadsUrl("Tether.png"),
  },
  {
    id: "snapshot-2",
    date: "13.06.2026, 10:52",
    fromAmount: "755",
    fromCode: "CNY",
    fromIcon: uploadsUrl("Alipay.png"),
    toAmount: "99.25",
    toCode: "USD",
    toIcon: uploadsUrl("volet.png"),
  },
];
