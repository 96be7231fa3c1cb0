// The built-in currencies and directions: what the exchange screen shows before (and besides)
// the directions the service lists.
import { serviceOrigin } from "../core/siteUrl";

export interface ExchangeAsset {
  id: string;
  label: string;
  code: string;
  network?: string;
  iconUrl?: string;
  decimals: number;
}

export interface ExchangeDirection {
  id: string;
  url: string;
  give: ExchangeAsset;
  get: ExchangeAsset;
  rate: { give: number; get: number };
  reserve: string;
  minGive: string;
  maxGive: string;
  minGet: string;
  maxGet: string;
  requiresKyc: boolean;
  processing: string;
}

export function uploadsUrl(file: string): string {
  return `${serviceOrigin}/wp-content/uploads/${file}`;
}

function asset(id: string, label: string, code: string, network: string | undefined, icon: string, decimals: number): ExchangeAsset {
  return { id, label, code, ...(network ? { network } : {}), iconUrl: uploadsUrl(icon), decimals };
}

export const builtinAssets: readonly ExchangeAsset[] = [
  asset("35", "Tether ERC20 USDT", "USDT", "ERC20", "Tether.png", 4),
  asset("55", "Alipay CNY", "CNY", undefined, "Alipay.png", 2),
  asset("38", "WeChat CNY", "CNY", undefined, "Wechat.png", 2),
  asset("10", "Volet USD", "USD", undefined, "volet.png", 2),
  asset("13", "Bitcoin BTC", "BTC", undefined, "Bitcoin.png", 8),
  asset("16", "Ethereum ETH", "ETH", undefined, "Ether.png", 6),
  asset("17", "Litecoin LTC", "LTC", undefined, "Litecoin.png", 6),
  asset("60", "ZENCOIN", "ZENCOIN", undefined, "zencoin.png", 2),
  asset("65", "Binance Coin BEP20", "BNB", "BEP20", "bnb.png", 6),
  asset("67", "TRON TRX", "TRX", undefined, "tron.png", 4),
  asset("66", "Dogecoin DOGE", "DOGE", undefined, "Dogecoin.png", 4),
  asset("19", "Ripple XRP", "XRP", undefined, "Ripple.png", 4),
  asset("77", "USDC ERC20", "USDC", "ERC20", "USDC.png", 4),
  asset("72", "Tether TRC20 USDT", "USDT", "TRC20", "Tether.png", 4),
  asset("74", "Tether BEP20 USDT", "USDT", "BEP20", "Tether.png", 4),
];

export function builtinAsset(id: string): ExchangeAsset {
  const found = builtinAssets.find((item) => item.id === id);
  if (!found) throw new Error(`unknown built-in asset ${id}`);
  return found;
}

const ownLabels: Record<string, string> = { "20": "USDT ERC20", "154": "USDT TRC20", "214": "USDT BEP20" };

type Row = [
  id: string,
  url: string,
  getId: string,
  give: number,
  get: number,
  reserve: string,
  minGive: string,
  maxGive: string,
  minGet: string,
  maxGet: string,
];

const rows: readonly Row[] = [
  ["231", "exchange-alpcny-to-usdcerc20/index.html", "77", 755, 100, "10001", "200 CNY", "10000 CNY", "26.4901 USDC", "1324.5033 USDC"],
  ["36", "exchange-ALPCNY-to-ADVCUSD/index.html", "10", 755, 100, "2573.17", "100 CNY", "10000 CNY", "13.25 USD", "1324.5 USD"],
  ["20", "exchange-ALPCNY-to-USDTERC/index.html", "35", 755, 100, "701.633", "1000 CNY", "20000 CNY", "132.4503 USDT", "2649.0066 USDT"],
  ["154", "exchange-ALPCNY-to-USDTTRC/index.html", "72", 755, 100, "1684.265", "200 CNY", "10000 CNY", "26.4901 USDT", "1324.5033 USDT"],
  ["214", "exchange-alpcny-to-usdtbep20/index.html", "74", 755, 100, "868.388", "200 CNY", "10000 CNY", "26.4901 USDT", "1324.5033 USDT"],
  ["47", "exchange-ALPCNY-to-BTC/index.html", "13", 516348.67, 1, "8.055335", "2000 CNY", "10000 CNY", "0.00387335 BTC", "0.01936676 BTC"],
  ["130", "exchange-ALPCNY-to-TRX/index.html", "67", 255.81, 100, "50005", "150 CNY", "5000 CNY", "58.64 TRX", "1954.58 TRX"],
  ["224", "exchange-alpcny-to-bnb/index.html", "65", 4903.34, 1, "50", "200 CNY", "10000 CNY", "0.040789 BNB", "2.039426 BNB"],
  ["134", "exchange-ALPCNY-to-XRP/index.html", "19", 921.06, 100, "50000.25", "200 CNY", "10000 CNY", "21.71 XRP", "1085.71 XRP"],
  ["84", "exchange-ALPCNY-to-ETH/index.html", "16", 13537.98, 1, "100.002", "1000 CNY", "10000 CNY", "0.073866 ETH", "0.738663 ETH"],
  ["85", "exchange-ALPCNY-to-LTC/index.html", "17", 351.18, 1, "500.001", "300 CNY", "10000 CNY", "0.85426277 LTC", "28.47542571 LTC"],
  ["57", "exchange-ALPCNY-TO-ZENCOIN/index.html", "60", 1, 1, "100000", "100 CNY", "5000 CNY", "100 ZENCOIN", "5000 ZENCOIN"],
];

export const builtinDirections: readonly ExchangeDirection[] = rows.map(
  ([id, url, getId, give, get, reserve, minGive, maxGive, minGet, maxGet]) => {
    const getAsset = builtinAsset(getId);
    return {
      id,
      url,
      give: builtinAsset("55"),
      get: ownLabels[id] ? { ...getAsset, label: ownLabels[id] } : getAsset,
      rate: { give, get },
      reserve,
      minGive,
      maxGive,
      minGet,
      maxGet,
      requiresKyc: true,
      processing: "manual",
    };
  },
);

export const defaultDirection: ExchangeDirection = builtinDirections[3];
