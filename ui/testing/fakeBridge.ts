// A scripted host for tests: installs the two globals the host injects and records every call.
// Every answer to one of the five commands must keep to the host's answer records.
import type { BackendResponse } from "../core/bridge";
import { answerProblems, answerShapes } from "./bridgeContract";
import type { HostCommand } from "./bridgeContract";

interface HostCall {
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
      const answer = await handler(cmd, args);
      if (cmd in answerShapes) {
        const problems = answerProblems(cmd as HostCommand, answer);
        if (problems.length > 0) throw new Error(`fake host answer breaks the contract: ${problems.join("; ")}`);
      }
      return answer;
    },
  };
  return {
    calls,
    requestUrls: () => calls.filter((call) => call.cmd === "backend_request").map((call) => (call.args.request as { url: string }).url),
    uninstall: () => {
      delete window.__KORVEL_HOST__;
      delete window.__KORVEL_BRIDGE__;
    },
  };
}

export function response(
  body: string,
  status = 200,
  finalUrl = "https://exchange.localhost:8443/",
  contentType: string | null = "text/html",
): BackendResponse {
  return { status, ok: status >= 200 && status < 300, finalUrl, contentType, body };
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
