// In the browser: scrapes generated large answers and renders the screens that show them,
// inside the app's own scrolling frame, and reports the times and how the screen scrolls.
import { flushSync } from "react-dom";
import { createRoot } from "react-dom/client";
import type { ReactNode } from "react";
import type { WalletController } from "../../ui/account/useWalletController";
import { WalletsPanel } from "../../ui/account/WalletsPanel";
import { initialWalletPage, parseWalletsPage, walletGroups, walletStats } from "../../ui/account/walletsPage";
import walletsHtml from "../../ui/account/fixtures/userwallets.html?raw";
import { builtinAsset, defaultDirection } from "../../ui/exchange/catalog";
import { DirectionSheet } from "../../ui/exchange/DirectionSheet";
import { allDirections, filterDirections, getFilters, giveFilters, parseDirectionList } from "../../ui/exchange/directions";
import directionsHtml from "../../ui/exchange/fixtures/directions-13.html?raw";
import tradesHtml from "../../ui/exchange/fixtures/trades-widget.html?raw";
import { RecentTradesCard } from "../../ui/exchange/RecentTradesCard";
import { reserveTextOf } from "../../ui/exchange/reserves";
import { parseRecentExchanges } from "../../ui/exchange/recentTrades";
import type { ExchangeController } from "../../ui/exchange/useExchangeController";

/** The saved answer with its repeated block made `count` times, each numbered by `vary`. */
function grown(html: string, block: RegExp, count: number, vary: (text: string, i: number) => string): string {
  const blocks = html.match(block);
  if (!blocks) throw new Error(`no ${block} in the fixture`);
  const many = Array.from({ length: count }, (_, i) => vary(blocks[i % blocks.length]!, i)).join("\n");
  const first = html.indexOf(blocks[0]!);
  const end = html.lastIndexOf(blocks[blocks.length - 1]!) + blocks[blocks.length - 1]!.length;
  return html.slice(0, first) + many + html.slice(end);
}

interface Case {
  /** The generated answer (made before the clock starts). */
  answer(): string;
  scrape(html: string): unknown;
  screen(scraped: unknown): ReactNode;
  rowSelector: string;
  scroller: string;
}

const btc = builtinAsset("13");
const noop = () => {};

const cases: Record<string, Case> = {
  wallets: {
    answer: () =>
      grown(walletsHtml, /<tr><td class="uw_ps">[\s\S]*?<\/tr>/g, 500, (row, i) =>
        row
          .replace(/id=\d+/g, `id=${1000 + i}`)
          .replace(/data-id="\d+"/g, `data-id="${1000 + i}"`)
          .replace(/(uw_account">)([^<]*)/, `$1$2.${i}`),
      ),
    scrape: parseWalletsPage,
    screen: (scraped) => {
      const page = scraped as ReturnType<typeof parseWalletsPage>;
      const wallet = {
        walletPage: { ...initialWalletPage, ...page },
        walletStats: walletStats(page.wallets),
        walletGroups: walletGroups(page.wallets, "all"),
        walletSyncState: "loaded",
        walletSyncMessage: "",
        walletForm: { currencyId: "", account: "" },
        walletErrors: {},
        walletVerifyDialog: null,
        walletVerifyState: "idle",
        walletVerifyMessage: "",
        isWalletSaving: false,
      } as unknown as WalletController;
      return <WalletsPanel wallet={wallet} walletFilter="all" setWalletFilter={noop} />;
    },
    rowSelector: ".wallet-row",
    scroller: ".app-content",
  },
  orders: {
    answer: () =>
      grown(tradesHtml, /<div class="widget_lchange_line[\s\S]*?<\/div>\s*<\/div>\s*<\/div>/g, 200, (entry, i) =>
        entry.replace(/lchangeid_\w+/, `lchangeid_${5000 + i}`),
      ),
    scrape: parseRecentExchanges,
    screen: (scraped) => {
      const exchange = {
        recentExchanges: scraped,
        recentExchangeState: "loaded",
        recentExchangeMessage: "",
        handleRefreshRecentExchanges: noop,
      } as unknown as ExchangeController;
      return <RecentTradesCard exchange={exchange} />;
    },
    rowSelector: ".recent-item",
    scroller: ".app-content",
  },
  directions: {
    answer: () =>
      grown(directionsHtml, /<a href="\/exchange-[\s\S]*?<\/a>/g, 400, (row, i) =>
        row.replace(/data-direction-id="\d+"/, `data-direction-id="${9000 + i}"`).replace(/id="js_right_\d+"/, `id="js_right_${9000 + i}"`),
      ),
    scrape: (html) => parseDirectionList(html, btc),
    screen: (scraped) => {
      const directions = allDirections(scraped as ReturnType<typeof parseDirectionList>);
      const exchange = {
        selectedDirection: defaultDirection,
        isDirectionChanging: false,
        receiveAmount: "0",
        directionSearch: "",
        directionGiveFilters: giveFilters(directions),
        directionGetFilters: getFilters(directions, btc.id),
        directionGiveFilter: btc.id,
        directionGetFilter: "all",
        filteredDirections: filterDirections(directions, btc.id, "all", ""),
        closeDirectionPicker: noop,
        setDirectionSearch: noop,
        selectGiveAsset: async () => {},
        selectGetAsset: noop,
        selectDirection: noop,
        reserveOf: (direction: (typeof directions)[number]) => reserveTextOf(direction, {}),
      } as unknown as ExchangeController;
      return <DirectionSheet exchange={exchange} />;
    },
    rowSelector: ".direction-option",
    scroller: ".direction-list",
  },
};

const nextFrame = () => new Promise<number>((done) => requestAnimationFrame(done));

export interface CaseFigures {
  scraped: number;
  scrapeFirstMs: number;
  scrapeMedianMs: number;
  renderMs: number;
  paintedMs: number;
  rows: number;
  scrollable: boolean;
  lastRowReached: boolean;
  longestFrameMs: number;
}

async function run(name: string): Promise<CaseFigures> {
  const c = cases[name]!;
  const html = c.answer();
  let start = performance.now();
  const scraped = c.scrape(html);
  const scrapeFirstMs = performance.now() - start;
  const again: number[] = [];
  for (let i = 0; i < 9; i++) {
    start = performance.now();
    c.scrape(html);
    again.push(performance.now() - start);
  }
  again.sort((a, b) => a - b);

  const host = document.getElementById("root")!;
  const root = createRoot(host);
  await nextFrame();
  start = performance.now();
  flushSync(() =>
    root.render(
      <main className="app-shell">
        <section className="app-content">{c.screen(scraped)}</section>
      </main>,
    ),
  );
  const renderMs = performance.now() - start;
  // The frame after the commit has laid out and painted the screen.
  await nextFrame();
  await nextFrame();
  const paintedMs = performance.now() - start;

  const rows = document.querySelectorAll(c.rowSelector);
  const scroller = document.querySelector(c.scroller) as HTMLElement;
  const scrollable = scroller.scrollHeight > scroller.clientHeight + 1;
  // Scrolls to the end 80 px per frame and keeps the longest frame.
  let longestFrameMs = 0;
  let last = await nextFrame();
  while (scroller.scrollTop + scroller.clientHeight < scroller.scrollHeight - 1) {
    const before = scroller.scrollTop;
    scroller.scrollTop = before + 80;
    const now = await nextFrame();
    longestFrameMs = Math.max(longestFrameMs, now - last);
    last = now;
    if (scroller.scrollTop === before) break;
  }
  const lastRow = rows[rows.length - 1]?.getBoundingClientRect();
  const box = scroller.getBoundingClientRect();
  const lastRowReached = !!lastRow && lastRow.bottom <= box.bottom + 1 && lastRow.top >= box.top - 1;
  root.unmount();
  const count = Array.isArray(scraped) ? scraped.length : (scraped as { wallets: unknown[] }).wallets.length;
  return {
    scraped: count,
    scrapeFirstMs,
    scrapeMedianMs: again[Math.floor(again.length / 2)]!,
    renderMs,
    paintedMs,
    rows: rows.length,
    scrollable,
    lastRowReached,
    longestFrameMs,
  };
}

(window as unknown as { runLargeAnswer: typeof run }).runLargeAnswer = run;
