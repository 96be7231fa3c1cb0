// The exchange's currencies and directions. Ids, names, rates and limits mirror what the
// live exchanger publishes, so client-side catalog data and served data agree.

export interface Asset {
  id: string;
  /** Name as the exchanger writes it in its tables, e.g. "Tether TRC20 USDT". */
  name: string;
  code: string;
  network?: string;
  /** File under /wp-content/uploads/. */
  icon: string;
  decimals: number;
  /** Disc colour and the letters drawn on the icon. */
  color: [number, number, number];
  mark: string;
}

/** Which order-form layout a direction's exchange page carries. */
type FormShape = "alipay-crypto" | "alipay-volet" | "alipay-zencoin" | "wechat" | "volet" | "crypto-crypto" | "crypto-fiat";

export interface Direction {
  id: string;
  /** Exchange page path, relative to the origin, without leading "/". */
  url: string;
  giveId: string;
  getId: string;
  /** `give` units of the give asset buy `get` units of the get asset. */
  rate: { give: number; get: number };
  /** Reserve of the get asset, as the exchanger writes it. */
  reserve: string;
  minGive?: number;
  maxGive?: number;
  /** Orders need an approved identity verification first. */
  kycGated: boolean;
  shape: FormShape;
}

export const assets: readonly Asset[] = [
  {
    id: "35",
    name: "Tether ERC20 USDT",
    code: "USDT",
    network: "ERC20",
    icon: "Tether.png",
    decimals: 4,
    color: [38, 161, 123],
    mark: "T",
  },
  { id: "55", name: "Alipay CNY", code: "CNY", icon: "Alipay.png", decimals: 2, color: [22, 119, 255], mark: "A" },
  { id: "38", name: "WeChat CNY", code: "CNY", icon: "Wechat.png", decimals: 2, color: [7, 193, 96], mark: "W" },
  { id: "10", name: "Volet USD", code: "USD", icon: "volet.png", decimals: 2, color: [110, 58, 220], mark: "V" },
  { id: "13", name: "Bitcoin BTC", code: "BTC", icon: "Bitcoin.png", decimals: 8, color: [247, 147, 26], mark: "B" },
  { id: "16", name: "Ethereum ETH", code: "ETH", icon: "Ether.png", decimals: 6, color: [98, 126, 234], mark: "E" },
  { id: "17", name: "Litecoin LTC", code: "LTC", icon: "Litecoin.png", decimals: 6, color: [52, 93, 157], mark: "L" },
  { id: "60", name: "ZENCOIN", code: "ZENCOIN", icon: "zencoin.png", decimals: 2, color: [232, 65, 88], mark: "Z" },
  { id: "65", name: "Binance BEP20 BNB", code: "BNB", network: "BEP20", icon: "bnb.png", decimals: 6, color: [243, 186, 47], mark: "BN" },
  { id: "67", name: "TRON TRX", code: "TRX", icon: "tron.png", decimals: 4, color: [235, 0, 41], mark: "TR" },
  { id: "66", name: "Dogecoin DOGE", code: "DOGE", icon: "Dogecoin.png", decimals: 4, color: [194, 166, 51], mark: "D" },
  { id: "19", name: "Ripple XRP", code: "XRP", icon: "Ripple.png", decimals: 4, color: [35, 41, 47], mark: "X" },
  { id: "77", name: "USDC ERC20 USDC", code: "USDC", network: "ERC20", icon: "USDC.png", decimals: 4, color: [39, 117, 202], mark: "UC" },
  {
    id: "72",
    name: "Tether TRC20 USDT",
    code: "USDT",
    network: "TRC20",
    icon: "Tether.png",
    decimals: 4,
    color: [38, 161, 123],
    mark: "T",
  },
  {
    id: "74",
    name: "Tether BEP20 USDT",
    code: "USDT",
    network: "BEP20",
    icon: "Tether.png",
    decimals: 4,
    color: [38, 161, 123],
    mark: "T",
  },
];

const d = (
  id: string,
  url: string,
  giveId: string,
  getId: string,
  rate: [number, number],
  reserve: string,
  limits: [number, number] | null,
  shape: FormShape,
  kycGated = false,
): Direction => ({
  id,
  url,
  giveId,
  getId,
  rate: { give: rate[0], get: rate[1] },
  reserve,
  ...(limits ? { minGive: limits[0], maxGive: limits[1] } : {}),
  kycGated,
  shape,
});

export const directions: readonly Direction[] = [
  // Alipay CNY, in the order the exchanger lists them.
  d("231", "exchange-alpcny-to-usdcerc20/index.html", "55", "77", [755, 100], "10001", [200, 10000], "alipay-crypto"),
  d("36", "exchange-ALPCNY-to-ADVCUSD/index.html", "55", "10", [755, 100], "2573.17", [100, 10000], "alipay-volet"),
  d("20", "exchange-ALPCNY-to-USDTERC/index.html", "55", "35", [755, 100], "701.633", [1000, 20000], "alipay-crypto", true),
  d("154", "exchange-ALPCNY-to-USDTTRC/index.html", "55", "72", [755, 100], "1684.265", [200, 10000], "alipay-crypto"),
  d("214", "exchange-alpcny-to-usdtbep20/index.html", "55", "74", [755, 100], "868.388", [200, 10000], "alipay-crypto"),
  d("47", "exchange-ALPCNY-to-BTC/index.html", "55", "13", [516348.67, 1], "8.055335", [2000, 10000], "alipay-crypto", true),
  d("130", "exchange-ALPCNY-to-TRX/index.html", "55", "67", [255.81, 100], "50005", [150, 5000], "alipay-crypto"),
  d("224", "exchange-alpcny-to-bnb/index.html", "55", "65", [4903.34, 1], "50", [200, 10000], "alipay-crypto"),
  d("134", "exchange-ALPCNY-to-XRP/index.html", "55", "19", [921.06, 100], "50000.25", [200, 10000], "alipay-crypto"),
  d("84", "exchange-ALPCNY-to-ETH/index.html", "55", "16", [13537.98, 1], "100.002", [1000, 10000], "alipay-crypto", true),
  d("85", "exchange-ALPCNY-to-LTC/index.html", "55", "17", [351.18, 1], "500.001", [300, 10000], "alipay-crypto"),
  d("57", "exchange-ALPCNY-TO-ZENCOIN/index.html", "55", "60", [1, 1], "100000", [100, 5000], "alipay-zencoin"),
  // Other give assets.
  d("301", "exchange-WCCNY-to-USDTTRC/index.html", "38", "72", [760, 100], "1684.265", [200, 10000], "wechat"),
  d("302", "exchange-WCCNY-to-BTC/index.html", "38", "13", [518900, 1], "8.055335", [2000, 10000], "wechat", true),
  d("303", "exchange-WCCNY-to-ADVCUSD/index.html", "38", "10", [760, 100], "2573.17", [100, 10000], "wechat"),
  d("311", "exchange-ADVCUSD-to-USDTTRC/index.html", "10", "72", [100, 98.5], "1684.265", [10, 2000], "volet"),
  d("312", "exchange-ADVCUSD-to-ALPCNY/index.html", "10", "55", [100, 712], "85000", [10, 2000], "volet"),
  d("321", "exchange-BTC-to-USDTTRC/index.html", "13", "72", [1, 68250.5], "1684.265", [0.001, 0.5], "crypto-crypto"),
  d("322", "exchange-BTC-to-ALPCNY/index.html", "13", "55", [1, 492000], "85000", [0.001, 0.2], "crypto-fiat", true),
  d("323", "exchange-BTC-to-ETH/index.html", "13", "16", [1, 19.85], "100.002", [0.001, 0.5], "crypto-crypto"),
  d("331", "exchange-USDTTRC-to-ALPCNY/index.html", "72", "55", [100, 715], "85000", [20, 5000], "crypto-fiat"),
  d("332", "exchange-USDTTRC-to-BTC/index.html", "72", "13", [68900, 1], "8.055335", [50, 20000], "crypto-crypto"),
  d("333", "exchange-USDTTRC-to-TRX/index.html", "72", "67", [100, 405], "50005", [10, 5000], "crypto-crypto"),
  d("341", "exchange-ETH-to-USDTERC/index.html", "16", "35", [1, 3420.5], "701.633", [0.01, 5], "crypto-crypto"),
  d("342", "exchange-ETH-to-ALPCNY/index.html", "16", "55", [1, 24500], "85000", [0.01, 3], "crypto-fiat"),
  d("351", "exchange-USDTERC-to-ALPCNY/index.html", "35", "55", [100, 712], "85000", [20, 5000], "crypto-fiat"),
  d("352", "exchange-USDTERC-to-USDTTRC/index.html", "35", "72", [100, 99], "1684.265", [20, 10000], "crypto-crypto"),
  d("361", "exchange-LTC-to-ALPCNY/index.html", "17", "55", [1, 345], "85000", [0.5, 100], "crypto-fiat"),
  d("362", "exchange-LTC-to-USDTTRC/index.html", "17", "72", [1, 47.6], "1684.265", [0.5, 100], "crypto-crypto"),
  d("371", "exchange-ZENCOIN-to-ALPCNY/index.html", "60", "55", [100, 98], "85000", [100, 5000], "crypto-fiat"),
  d("381", "exchange-BNB-to-USDTTRC/index.html", "65", "72", [1, 668.4], "1684.265", [0.05, 10], "crypto-crypto"),
  d("382", "exchange-BNB-to-ALPCNY/index.html", "65", "55", [1, 4780], "85000", [0.05, 10], "crypto-fiat"),
  d("391", "exchange-TRX-to-USDTTRC/index.html", "67", "72", [100, 24.3], "1684.265", [100, 50000], "crypto-crypto"),
  d("392", "exchange-TRX-to-ALPCNY/index.html", "67", "55", [100, 172], "85000", [100, 50000], "crypto-fiat"),
  d("401", "exchange-DOGE-to-USDTTRC/index.html", "66", "72", [100, 16.2], "1684.265", [100, 50000], "crypto-crypto"),
  d("411", "exchange-XRP-to-USDTTRC/index.html", "19", "72", [100, 127.5], "1684.265", [20, 10000], "crypto-crypto"),
  d("412", "exchange-XRP-to-ALPCNY/index.html", "19", "55", [100, 905], "85000", [20, 10000], "crypto-fiat"),
  d("421", "exchange-USDCERC20-to-ALPCNY/index.html", "77", "55", [100, 711], "85000", [20, 5000], "crypto-fiat"),
  d("422", "exchange-USDCERC20-to-USDTTRC/index.html", "77", "72", [100, 99.2], "1684.265", [20, 10000], "crypto-crypto"),
  d("431", "exchange-USDTBEP20-to-ALPCNY/index.html", "74", "55", [100, 712], "85000", [20, 5000], "crypto-fiat"),
  d("432", "exchange-USDTBEP20-to-USDTTRC/index.html", "74", "72", [100, 99.5], "1684.265", [20, 10000], "crypto-crypto"),
];

const assetById = new Map(assets.map((a) => [a.id, a]));
const directionById = new Map(directions.map((x) => [x.id, x]));
const directionByPath = new Map(directions.map((x) => [x.url.replace(/\/index\.html$/, "").toLowerCase(), x]));

export function findAsset(id: string): Asset | undefined {
  return assetById.get(id);
}

export function findDirection(id: string): Direction | undefined {
  return directionById.get(id);
}

export function giveAsset(direction: Direction): Asset {
  return assetById.get(direction.giveId)!;
}

export function getAsset(direction: Direction): Asset {
  return assetById.get(direction.getId)!;
}

export function directionsGiving(assetId: string): Direction[] {
  return directions.filter((x) => x.giveId === assetId);
}

/**
 * The direction whose exchange page a request path names: "/exchange-X-to-Y/index.html",
 * "/exchange-X-to-Y/" or the same under the "/zh/" language prefix; slugs ignore case.
 */
export function directionForPath(pathname: string): Direction | undefined {
  const m = /^\/(?:zh\/)?(exchange-[A-Za-z0-9]+-to-[A-Za-z0-9]+)\/?(?:index\.html)?$/i.exec(pathname);
  return m ? directionByPath.get(m[1]!.toLowerCase()) : undefined;
}

/** Decimal text in its shortest form with at most `decimals` fraction digits. */
export function formatAmount(value: number, decimals: number): string {
  if (!Number.isFinite(value)) return "0";
  const fixed = value.toFixed(decimals);
  return fixed.includes(".") ? fixed.replace(/0+$/, "").replace(/\.$/, "") : fixed;
}

/** Reads a typed amount: blanks dropped, a decimal comma taken as a point. */
export function parseAmount(text: string): number | null {
  const cleaned = text.replace(/\s+/g, "").replace(",", ".");
  if (!/^\d+(?:\.\d+)?$/.test(cleaned)) return null;
  const value = Number(cleaned);
  return Number.isFinite(value) ? value : null;
}

export function receiveFor(direction: Direction, give: number): number {
  return (give * direction.rate.get) / direction.rate.give;
}

export function giveFor(direction: Direction, get: number): number {
  return (get * direction.rate.give) / direction.rate.get;
}

export function rateText(direction: Direction): string {
  return `${direction.rate.give} ${giveAsset(direction).code} = ${direction.rate.get} ${getAsset(direction).code}`;
}

/** Send limits as "200 CNY" texts, with the matching receive limits. */
export function limitTexts(direction: Direction): { minGive: string; maxGive: string; minGet: string; maxGet: string } {
  const give = giveAsset(direction);
  const get = getAsset(direction);
  const fmtGet = (v: number | undefined) => (v === undefined ? "" : `${formatAmount(receiveFor(direction, v), get.decimals)} ${get.code}`);
  return {
    minGive: direction.minGive === undefined ? "" : `${formatAmount(direction.minGive, give.decimals)} ${give.code}`,
    maxGive: direction.maxGive === undefined ? "" : `${formatAmount(direction.maxGive, give.decimals)} ${give.code}`,
    minGet: fmtGet(direction.minGive),
    maxGet: fmtGet(direction.maxGive),
  };
}
