// Test-mode instruments: the log of received requests and scripted faults per path.
export interface LoggedRequest {
  at: number;
  method: string;
  host: string;
  secure: boolean;
  url: string;
  headers: Record<string, string>;
  bodyLength: number;
  status: number | null;
}

export type FaultKind = "status" | "stall" | "not-json" | "oversize" | "redirect-loop" | "drop" | "delay";

export interface Fault {
  /** Exact path, or a prefix when it ends with "*". */
  path: string;
  kind: FaultKind;
  /** "status": the status to answer (default 500). */
  status?: number;
  /** "status": the body to answer. */
  body?: string;
  /** "status": the Content-Type to answer (default HTML); the empty text sends none. */
  contentType?: string;
  /** "delay": milliseconds before the normal answer (stall waits until the client gives up). */
  delayMs?: number;
  /** How many requests it hits; absent means until cleared. */
  times?: number;
}

export class Diagnostics {
  readonly log: LoggedRequest[] = [];
  faults: Fault[] = [];
  private static readonly maxLog = 2000;

  record(entry: LoggedRequest): LoggedRequest {
    this.log.push(entry);
    if (this.log.length > Diagnostics.maxLog) this.log.splice(0, this.log.length - Diagnostics.maxLog);
    return entry;
  }

  /** The fault for a path, counting it down. */
  take(path: string): Fault | null {
    const index = this.faults.findIndex((f) => (f.path.endsWith("*") ? path.startsWith(f.path.slice(0, -1)) : path === f.path));
    if (index === -1) return null;
    const fault = this.faults[index]!;
    if (fault.times !== undefined) {
      fault.times -= 1;
      if (fault.times <= 0) this.faults.splice(index, 1);
    }
    return fault;
  }
}
