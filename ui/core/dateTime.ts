// Dates and times as the page shows them: Chinese formats whatever the engine's own locale
// (2026/12/16 04:16:26), on the 24-hour clock.
const dateTimeFormat = {
  year: "numeric",
  month: "2-digit",
  day: "2-digit",
  hour: "2-digit",
  minute: "2-digit",
  second: "2-digit",
} as const;
const timeFormat = { hour: "2-digit", minute: "2-digit", second: "2-digit" } as const;

/** An ISO 8601 time as date and time; text that is no time is shown as it is. */
export function formatDateTime(iso: string, timeZone?: string): string {
  const date = new Date(iso);
  if (Number.isNaN(date.getTime())) return iso;
  return date.toLocaleString("zh-CN", { ...dateTimeFormat, hourCycle: "h23", timeZone });
}

export function formatTime(date: Date, timeZone?: string): string {
  return date.toLocaleTimeString("zh-CN", { ...timeFormat, hourCycle: "h23", timeZone });
}
