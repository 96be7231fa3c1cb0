// Direction lists of the sheet (merge, filters, search), the texts of a direction, and the
// parse of the direction rows the service swaps in for a give asset.
import { firstCssUrl, parseHtml, queryAll, queryFirst, queryText, rawAttr, attrText } from "../core/htmlScraper";
import { collapseSpaces, htmlToText } from "../core/messages";
import { tryNormalizeSiteUrl } from "../core/siteUrl";
import { builtinAssets, builtinDirections } from "./catalog";
import type { ExchangeAsset, ExchangeDirection } from "./catalog";

export interface ExchangeCalculation {
  rateText: string;
  reserveText: string;
  feeText: string;
  discountText: string;
  source: "catalog" | "backend";
}

/** Built-in directions followed by the loaded ones; a loaded id replaces the record in place. */
function mergeDirections(base: readonly ExchangeDirection[], loaded: readonly ExchangeDirection[]): ExchangeDirection[] {
  const result = [...base];
  const index = new Map(result.map((direction, n) => [direction.id, n]));
  for (const direction of loaded) {
    const at = index.get(direction.id);
    if (at === undefined) {
      index.set(direction.id, result.length);
      result.push(direction);
    } else result[at] = direction;
  }
  return result;
}

export function allDirections(loaded: readonly ExchangeDirection[]): ExchangeDirection[] {
  return mergeDirections(builtinDirections, loaded);
}

function uniqueAssets(assets: Iterable<ExchangeAsset>): ExchangeAsset[] {
  const seen = new Set<string>();
  const result: ExchangeAsset[] = [];
  for (const asset of assets) {
    if (asset.id === "" || seen.has(asset.id)) continue;
    seen.add(asset.id);
    result.push(asset);
  }
  return result;
}

export function giveFilters(directions: readonly ExchangeDirection[]): ExchangeAsset[] {
  return uniqueAssets([...builtinAssets, ...directions.map((direction) => direction.give)]);
}

export function getFilters(directions: readonly ExchangeDirection[], giveId: string): ExchangeAsset[] {
  return uniqueAssets(directions.filter((direction) => direction.give.id === giveId).map((direction) => direction.get));
}

function directionSearchText(direction: ExchangeDirection): string {
  const { give, get } = direction;
  return [give.label, give.code, get.label, get.code, get.network ?? "", direction.id]
    .filter((part) => part !== "")
    .join(" ")
    .toLowerCase();
}

export function filterDirections(
  directions: readonly ExchangeDirection[],
  giveId: string,
  getId: string,
  search: string,
): ExchangeDirection[] {
  const needle = search.trim().toLowerCase();
  return directions.filter(
    (direction) =>
      direction.give.id === giveId &&
      (getId === "all" || direction.get.id === getId) &&
      (needle === "" || directionSearchText(direction).includes(needle)),
  );
}

/** The get filter falls back to "all" when it names no asset of the current list. */
export function effectiveGetFilter(getId: string, filters: readonly ExchangeAsset[]): string {
  return getId === "all" || filters.some((asset) => asset.id === getId) ? getId : "all";
}

export function assetChipLabel(asset: ExchangeAsset): string {
  if (asset.network) return `${asset.code} ${asset.network}`;
  return asset.label !== asset.code ? asset.label : asset.code;
}

export function rateText(direction: ExchangeDirection): string {
  return `${direction.rate.give} ${direction.give.code} = ${direction.rate.get} ${direction.get.code}`;
}

/** A limit the service did not give is decided by its own calculation, not shown as a bare "-". */
const unknownLimitText = "以服务计算为准";

function limitRange(min: string, max: string): string {
  const [low, high] = [min.trim(), max.trim()];
  if (low === "" && high === "") return unknownLimitText;
  return `${low || unknownLimitText} - ${high || unknownLimitText}`;
}

export function sendRange(direction: ExchangeDirection): string {
  return limitRange(direction.minGive, direction.maxGive);
}

export function receiveRange(direction: ExchangeDirection): string {
  return limitRange(direction.minGet, direction.maxGet);
}

export function catalogCalculation(direction: ExchangeDirection): ExchangeCalculation {
  return {
    rateText: rateText(direction),
    reserveText: `${direction.reserve} ${direction.get.code}`,
    feeText: direction.processing === "manual" ? "人工处理方向，费用以后端计算为准" : "自动处理方向",
    discountText: direction.requiresKyc ? "完成 KYC 后可享额外折扣" : "按账户等级计算",
    source: "catalog",
  };
}

function answerText(value: unknown): string {
  return typeof value === "string" ? value : "";
}

/** The rate grid after an exchange_calculator answer; an empty text keeps the previous one. */
export function calculationFromAnswer(previous: ExchangeCalculation, answer: Record<string, unknown>): ExchangeCalculation {
  const keep = (value: unknown, old: string) => htmlToText(value) || old;
  const fee = answerText(answer.comis_text2) !== "" ? answer.comis_text2 : answer.comis_text1;
  return {
    rateText: keep(answer.course_html, previous.rateText),
    reserveText: keep(answer.reserve_html, previous.reserveText),
    feeText: keep(fee, previous.feeText),
    discountText: keep(answer.user_discount, previous.discountText),
    source: "backend",
  };
}

/** The receive amount of an exchange_calculator answer, when it carries one. */
export function receiveFromAnswer(answer: Record<string, unknown>): string | undefined {
  const sum2 = answer.sum2;
  return typeof sum2 === "string" && sum2 !== "" ? sum2 : undefined;
}

function defaultDecimals(code: string): number {
  if (code === "BTC") return 8;
  if (code === "CNY" || code === "USD" || code === "ZENCOIN") return 2;
  return 6;
}

function parseScrapedAsset(row: Element, directionId: string): ExchangeAsset {
  const name = queryText(row, ".xtt_one_line_name");
  const words = name.split(" ").filter((word) => word !== "");
  const code = words.length > 0 ? words[words.length - 1] : name;
  const network = words.length > 2 ? words.slice(1, -1).join(" ") : undefined;
  const style = rawAttr(queryFirst(row, ".xtt_change_ico"), "style");
  const iconUrl = tryNormalizeSiteUrl(firstCssUrl(style) ?? "");
  const match = builtinAssets.find((asset) => asset.code === code && (asset.network ?? "") === (network ?? ""));
  return {
    id: match?.id ?? `r${directionId}`,
    label: name || code,
    code,
    ...(network ? { network } : {}),
    ...(iconUrl ? { iconUrl } : {}),
    decimals: match?.decimals ?? defaultDecimals(code),
  };
}

function rateNumber(text: string): number {
  const value = Number(text.replace(",", "."));
  return Number.isFinite(value) && value !== 0 && text !== "" ? value : 1;
}

export function parseDirectionList(fragment: string, give: ExchangeAsset): ExchangeDirection[] {
  if (fragment.trim() === "") return [];
  const rows: ExchangeDirection[] = [];
  for (const row of queryAll(parseHtml(fragment), "a.js_item_right")) {
    if (!row.hasAttribute("data-direction-id")) continue;
    const id = attrText(row, "data-direction-id");
    rows.push({
      id,
      url: attrText(row, "href"),
      give,
      get: parseScrapedAsset(row, id),
      rate: {
        give: rateNumber(queryText(row, ".xtt_one_line_curs_give")),
        get: rateNumber(queryText(row, ".xtt_one_line_curs_get")),
      },
      reserve: collapseSpaces(queryText(row, ".xtt_one_line_reserv")),
      minGive: "",
      maxGive: "",
      minGet: "",
      maxGet: "",
      requiresKyc: true,
      processing: "manual",
    });
  }
  return rows;
}

/** Loaded directions after new rows: a known id is replaced in place, new ids appended. */
export function mergeLoaded(loaded: readonly ExchangeDirection[], rows: readonly ExchangeDirection[]): ExchangeDirection[] {
  return mergeDirections(loaded, rows);
}
