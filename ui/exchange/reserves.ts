// The reserve a direction shows, in the sheet and the rate grid alike: the newest figure the
// service gave for it. A calculation answer is newer than the catalog; a direction row loaded
// after that answer is newer still.
import { htmlToText } from "../core/messages";
import type { ExchangeDirection } from "./catalog";

/** Reserve texts of the service's calculation answers, by direction id. */
export type ServiceReserves = Readonly<Record<string, string>>;

export function withCalculatedReserve(reserves: ServiceReserves, directionId: string, reserveHtml: unknown): ServiceReserves {
  const text = htmlToText(reserveHtml);
  return text === "" || reserves[directionId] === text ? reserves : { ...reserves, [directionId]: text };
}

export function withLoadedRows(reserves: ServiceReserves, rows: readonly ExchangeDirection[]): ServiceReserves {
  if (!rows.some((row) => row.id in reserves)) return reserves;
  const next = { ...reserves };
  for (const row of rows) delete next[row.id];
  return next;
}

export function reserveTextOf(direction: ExchangeDirection, reserves: ServiceReserves): string {
  return reserves[direction.id] ?? `${direction.reserve} ${direction.get.code}`;
}
