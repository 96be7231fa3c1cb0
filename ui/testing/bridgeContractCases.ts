// One table of host answers, run through the real bridge server against the local service
// (e2e/bridgeContract.e2e.ts) and through the page's fake bridge (bridgeContract.test.ts).
// "{origin}" stands for the service origin. The cases run in order on a fresh cookie jar.
import type { HostCommand } from "./bridgeContract";

interface ContractFault {
  path: string;
  kind: "status" | "drop";
  status?: number;
  body?: string;
  contentType?: string;
  /** How many requests it hits (default 1). */
  times?: number;
}

export interface ContractCase {
  name: string;
  command: HostCommand | "unknown_command";
  args: Record<string, unknown>;
  /** A fault the service plays once for this case, so the host sees a known answer. */
  fault?: ContractFault;
  /** The exact answer. */
  answer?: unknown;
  /** The exact error text, or its beginning when it ends with "…". */
  error?: string;
}

export const contractCases: ContractCase[] = [
  {
    name: "a fresh jar holds no cookies",
    command: "backend_session_state",
    args: {},
    answer: { hasCookies: false },
  },
  {
    name: "an answer with a Content-Type",
    command: "backend_request",
    args: { request: { method: "GET", url: "/__contract__/typed" } },
    fault: { path: "/__contract__/typed", kind: "status", status: 200, body: '{"a":1}', contentType: "application/json; charset=UTF-8" },
    answer: {
      status: 200,
      ok: true,
      finalUrl: "{origin}/__contract__/typed?rid=03593",
      contentType: "application/json; charset=UTF-8",
      body: '{"a":1}',
    },
  },
  {
    name: "an answer without a Content-Type has contentType null",
    command: "backend_request",
    args: { request: { method: "POST", url: "/__contract__/untyped", body: "a=1" } },
    fault: { path: "/__contract__/untyped", kind: "status", status: 200, body: "plain", contentType: "" },
    answer: { status: 200, ok: true, finalUrl: "{origin}/__contract__/untyped?rid=03593", contentType: null, body: "plain" },
  },
  {
    name: "a non-2xx status is an answer, not a failure",
    command: "backend_request",
    args: { request: { method: "GET", url: "/__contract__/gone" } },
    fault: { path: "/__contract__/gone", kind: "status", status: 503, body: "busy", contentType: "text/plain" },
    answer: { status: 503, ok: false, finalUrl: "{origin}/__contract__/gone?rid=03593", contentType: "text/plain", body: "busy" },
  },
  {
    name: "a dropped connection fails with the URL and the transport's reason",
    command: "backend_request",
    // A POST is never sent again on a fresh connection, so one dropped connection ends it.
    args: { request: { method: "POST", url: "/__contract__/dropped", body: "a=1" } },
    fault: { path: "/__contract__/dropped", kind: "drop", times: 1 },
    error: "Backend request failed for {origin}/__contract__/dropped?rid=03593: …",
  },
  {
    name: "a URL off the service origin is refused",
    command: "backend_request",
    args: { request: { method: "GET", url: "https://elsewhere.invalid/zh/" } },
    error: "Only {origin} requests are allowed",
  },
  {
    name: "only GET and POST",
    command: "backend_request",
    args: { request: { method: "PUT", url: "/zh/" } },
    error: "Only GET and POST backend requests are supported",
  },
  {
    name: "a missing argument names itself",
    command: "backend_request",
    args: {},
    error: "invalid arguments for backend_request: request is missing",
  },
  {
    name: "an image comes back as a data URL of its media type",
    command: "fetch_remote_asset",
    args: { url: "{origin}/__contract__/pixel.gif" },
    fault: { path: "/__contract__/pixel.gif", kind: "status", status: 200, body: "GIF89a", contentType: "image/gif" },
    answer: {
      status: 200,
      ok: true,
      finalUrl: "{origin}/__contract__/pixel.gif?rid=03593",
      contentType: "image/gif",
      dataUrl: "data:image/gif;base64,R0lGODlh",
    },
  },
  {
    name: "an upload of a file the dialog never chose is refused",
    command: "backend_upload_file",
    args: {
      request: {
        url: "/premium_site_action-userverify_upload.html",
        filePath: "/etc/hostname",
        fileField: "file",
        fields: {},
        maxFileSizeMb: 5,
      },
    },
    error: "Upload file was not chosen in the file dialog",
  },
  {
    name: "a session reset answers null",
    command: "reset_backend_session",
    args: {},
    answer: null,
  },
  {
    name: "an unknown command is refused by name",
    command: "unknown_command",
    args: {},
    error: "unknown command: unknown_command",
  },
];

export function withOrigin<T>(value: T, origin: string): T {
  return JSON.parse(JSON.stringify(value).replaceAll("{origin}", origin)) as T;
}

/** Whether a host error text matches a case's `error` (a prefix when it ends with "…"). */
export function errorMatches(expected: string, actual: string): boolean {
  return expected.endsWith("…") ? actual.startsWith(expected.slice(0, -1)) && actual.length > expected.length - 1 : actual === expected;
}
