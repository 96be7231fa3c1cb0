// Times as the service writes them: to the minute, on Beijing time (UTC+8), without a zone —
// "18.12.2026, 18:31" (also "2026-12-18 18:31", "2026/12/18 18:31:05"). The page shows them in
// its one date format on the user's clock.
import { formatDateTime } from "../core/dateTime";

const serviceOffsetMinutes = 8 * 60;

/** The minute (ms since the epoch) a service time names; null when the text is no such time. */
export function parseServiceTime(text: string): number | null {
  const value = text.trim();
  const dayFirst = /^(\d{1,2})\.(\d{1,2})\.(\d{4}),?\s+(\d{1,2}):(\d{2})/.exec(value);
  const yearFirst = /^(\d{4})[-/](\d{1,2})[-/](\d{1,2})[T\s]+(\d{1,2}):(\d{2})/.exec(value);
  const parts = dayFirst
    ? [dayFirst[3], dayFirst[2], dayFirst[1], dayFirst[4], dayFirst[5]]
    : yearFirst
      ? [yearFirst[1], yearFirst[2], yearFirst[3], yearFirst[4], yearFirst[5]]
      : null;
  if (!parts) return null;
  const [year, month, day, hour, minute] = parts.map(Number) as [number, number, number, number, number];
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59) return null;
  return Date.UTC(year, month - 1, day, hour, minute) - serviceOffsetMinutes * 60_000;
}

/** A service time in the page's format on the user's clock; other text is shown as it is. */
export function showServiceTime(text: string, timeZone?: string): string {
  const ms = parseServiceTime(text);
  return ms === null ? text : formatDateTime(new Date(ms).toISOString(), timeZone);
}
