// Newest-call-wins: each start supersedes the calls before it, and only the newest one may
// apply its answer. The debounced form waits for a pause before it starts.

export interface LatestGate {
  /** Starts a new call; the returned check is true while no later call has started. */
  begin(): () => boolean;
  /** Supersedes every call started so far. */
  invalidate(): void;
}

export function createLatestGate(): LatestGate {
  let sequence = 0;
  return {
    begin() {
      const mine = ++sequence;
      return () => mine === sequence;
    },
    invalidate() {
      sequence += 1;
    },
  };
}

export interface DebouncedLatest<A> {
  /** Restarts the pause; the call runs with these arguments when the pause ends. */
  schedule(args: A): void;
  /** Drops a waiting call and supersedes a running one. */
  cancel(): void;
}

export interface DebouncedLatestOptions<A, R> {
  delayMs: number;
  run: (args: A) => Promise<R>;
  /** Receives the answer of the newest call only. */
  onResult: (result: R, args: A) => void;
  /** Receives the failure of the newest call only. */
  onError?: (error: unknown, args: A) => void;
}

export function createDebouncedLatest<A, R>(options: DebouncedLatestOptions<A, R>): DebouncedLatest<A> {
  const gate = createLatestGate();
  let timer: ReturnType<typeof setTimeout> | undefined;
  const clear = () => {
    if (timer !== undefined) clearTimeout(timer);
    timer = undefined;
  };
  return {
    schedule(args) {
      clear();
      const isLatest = gate.begin();
      timer = setTimeout(() => {
        timer = undefined;
        options.run(args).then(
          (result) => {
            if (isLatest()) options.onResult(result, args);
          },
          (error: unknown) => {
            if (isLatest()) options.onError?.(error, args);
          },
        );
      }, options.delayMs);
    },
    cancel() {
      clear();
      gate.invalidate();
    },
  };
}
