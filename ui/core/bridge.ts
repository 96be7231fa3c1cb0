// The page's only road to the service: named commands handed to the native host.

export interface BackendRequest {
  method: "GET" | "POST";
  url: string;
  body?: string;
  headers?: Record<string, string>;
}

// The answer records are written out in docs/bridge.md and checked by ui/testing/bridgeContract.ts.
export interface BackendResponse {
  status: number;
  ok: boolean;
  finalUrl: string;
  /** null when the service sent no Content-Type. */
  contentType: string | null;
  body: string;
}

export interface BackendSessionState {
  hasCookies: boolean;
  /** Present only while the host keeps the session in memory (its data folder is open to others): why, for the user. */
  notice?: string;
}

export interface UploadFileRequest {
  url: string;
  filePath: string;
  fileField: string;
  fields: Record<string, string>;
  maxFileSizeMb: number;
}

export interface RemoteAssetResponse {
  status: number;
  ok: boolean;
  finalUrl: string;
  contentType: string;
  dataUrl: string;
}

interface HostBridge {
  invoke(command: string, args?: Record<string, unknown>, options?: unknown): Promise<unknown>;
}

declare global {
  interface Window {
    __KORVEL_HOST__?: boolean;
    __KORVEL_BRIDGE__?: HostBridge;
  }
}

export function isHostAvailable(): boolean {
  if (typeof window === "undefined") return false;
  return window.__KORVEL_HOST__ === true || window.__KORVEL_BRIDGE__ != null;
}

export class BackendUnavailableError extends Error {
  constructor() {
    super("真实后端请求只能在桌面客户端中运行。");
    this.name = "BackendUnavailableError";
  }
}

/** A host command's failure: `message` is the host's own (English, technical) error text. */
export class HostCommandError extends Error {
  readonly command: string;
  constructor(command: string, text: string) {
    super(text);
    this.name = "HostCommandError";
    this.command = command;
  }
}

export function invokeHost<T = unknown>(command: string, args: Record<string, unknown> = {}, options?: unknown): Promise<T> {
  const bridge = window.__KORVEL_BRIDGE__;
  if (!bridge) return Promise.reject(new BackendUnavailableError());
  // The bridge rejects with the host's error text; an Error carrying it lets screens tell a
  // host failure from the page's own errors (errorMessage, errorDetail).
  return (bridge.invoke(command, args, options) as Promise<T>).catch((reason: unknown) => {
    throw typeof reason === "string" ? new HostCommandError(command, reason) : reason;
  });
}

function requireHost(): void {
  if (!isHostAvailable()) throw new BackendUnavailableError();
}

export async function backendRequest(request: BackendRequest): Promise<BackendResponse> {
  requireHost();
  return invokeHost<BackendResponse>("backend_request", { request });
}

export async function backendSessionState(): Promise<BackendSessionState> {
  requireHost();
  return invokeHost<BackendSessionState>("backend_session_state");
}

export async function resetBackendSession(): Promise<void> {
  requireHost();
  await invokeHost("reset_backend_session");
}

export async function backendUploadFile(request: UploadFileRequest): Promise<BackendResponse> {
  requireHost();
  return invokeHost<BackendResponse>("backend_upload_file", { request });
}

export async function fetchRemoteAsset(url: string): Promise<RemoteAssetResponse> {
  requireHost();
  return invokeHost<RemoteAssetResponse>("fetch_remote_asset", { url });
}
