// HTML text helpers.
export function esc(value: unknown): string {
  return String(value ?? "")
    .replace(/&/g, "&amp;")
    .replace(/</g, "&lt;")
    .replace(/>/g, "&gt;")
    .replace(/"/g, "&quot;")
    .replace(/'/g, "&#039;");
}

/** Query text joined by "&" or, as the service writes it into some links, by "&amp;". */
export function queryText(fields: Record<string, string>, amp = false): string {
  return new URLSearchParams(fields)
    .toString()
    .split("&")
    .join(amp ? "&amp;" : "&");
}
