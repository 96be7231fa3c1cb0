// Answers of route handlers and the helpers that build them.
export interface Reply {
  status: number;
  headers: Record<string, string>;
  body: Buffer | string;
  /** Set-Cookie values; an inner array is folded into one header value joined by ", ". */
  cookies: (string | string[])[];
}

export function reply(status: number, body: Buffer | string, contentType: string, headers: Record<string, string> = {}): Reply {
  return { status, body, headers: { "content-type": contentType, ...headers }, cookies: [] };
}

export const html = (body: string, status = 200): Reply => reply(status, body, "text/html; charset=UTF-8");

export const text = (body: string, status = 200): Reply => reply(status, body, "text/plain; charset=UTF-8");

export const bytes = (body: Buffer, contentType: string, headers: Record<string, string> = {}): Reply =>
  reply(200, body, contentType, headers);

/** JSON the way the service's PHP writes it: slashes escaped, non-ASCII kept. */
export function json(value: unknown, status = 200): Reply {
  return reply(status, JSON.stringify(value).replace(/\//g, "\\/"), "application/json; charset=UTF-8");
}

export function redirect(location: string, status = 302): Reply {
  return reply(status, "", "text/html; charset=UTF-8", { location });
}

export function notFound(): Reply {
  return html("<!DOCTYPE html><html><head><title>404</title></head><body><h1>404 Not Found</h1></body></html>", 404);
}

/** A Set-Cookie value with Path=/, and Expires + Max-Age when `maxAgeSeconds` is given (0 expires it). */
export function cookie(name: string, value: string, maxAgeSeconds: number | null, now: number, extra = ""): string {
  let out = `${name}=${value}`;
  if (maxAgeSeconds !== null) {
    out += `; expires=${new Date(maxAgeSeconds === 0 ? 0 : now + maxAgeSeconds * 1000).toUTCString()}; Max-Age=${maxAgeSeconds}`;
  }
  return `${out}; path=/${extra}`;
}
