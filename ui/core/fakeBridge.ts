// A scripted host for tests: installs the two globals the host injects and records every call.
import type { BackendResponse } from "./bridge";

export interface HostCall {
  cmd: string;
  args: Record<string, unknown>;
}

export type HostHandler = (cmd: string, args: Record<string, unknown>) => unknown;

export interface FakeBridge {
  calls: HostCall[];
  /** The `url` of every backend_request, in call order. */
  requestUrls(): string[];
  uninstall(): void;
}

export function installFakeBridge(handler: HostHandler): FakeBridge {
  const calls: HostCall[] = [];
  window.__KORVEL_HOST__ = true;
  window.__KORVEL_BRIDGE__ = {
    invoke: async (cmd, args = {}) => {
      calls.push({ cmd, args });
      return handler(cmd, args);
    },
  };
  return {
    calls,
    requestUrls: () =>
      calls.filter((call) => call.cmd === "backend_request").map((call) => (call.args.request as { url: string }).url),
    uninstall: () => {
      delete window.__KORVEL_HOST__;
      delete window.__KORVEL_BRIDGE__;
    },
  };
}

export function response(body: string, status = 200, finalUrl = "https://exchange.localhost:8443/"): BackendResponse {
  return { status, ok: status >= 200 && status < 300, finalUrl, contentType: "text/html", body };
}

export function jsonResponse(value: unknown, status = 200): BackendResponse {
  return { ...response(JSON.stringify(value), status), contentType: "application/json" };
}

export interface Deferred<T> {
  promise: Promise<T>;
  resolve: (value: T) => void;
  reject: (reason: unknown) => void;
}

export function deferred<T>(): Deferred<T> {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

/** An entry page whose action link carries the given visit parameters. */
export function entryPage(yid: string, ynd = "0"): string {
  return `<html><body><a href="/premium_site_action-foo.html?meth=get&amp;yid=${yid}&amp;ynd=${ynd}&amp;lang=zh">x</a></body></html>`;
}
