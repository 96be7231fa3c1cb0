import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createDebouncedLatest, createLatestGate } from "./latestCall";
import { deferred } from "../testing/fakeBridge";
import type { Deferred } from "../testing/fakeBridge";

describe("createLatestGate", () => {
  it("only the newest begun call stays current; invalidate supersedes all", () => {
    const gate = createLatestGate();
    const first = gate.begin();
    const second = gate.begin();
    expect([first(), second()]).toEqual([false, true]);
    gate.invalidate();
    expect(second()).toBe(false);
  });
});

describe("createDebouncedLatest", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  function setup() {
    const pending = new Map<string, Deferred<string>>();
    const run = vi.fn((args: string) => {
      const call = deferred<string>();
      pending.set(args, call);
      return call.promise;
    });
    const results: string[] = [];
    const errors: string[] = [];
    const debounced = createDebouncedLatest<string, string>({
      delayMs: 500,
      run,
      onResult: (result) => results.push(result),
      onError: (_error, args) => errors.push(args),
    });
    return { pending, run, results, errors, debounced };
  }

  it.each<[string, number[], string[]]>([
    ["three calls within the pause run once, for the last", [0, 200, 200], ["c"]],
    ["calls separated by full pauses each run", [0, 500, 500], ["a", "b", "c"]],
  ])("%s", async (_name, gaps, expectedRuns) => {
    const { run, debounced } = setup();
    ["a", "b", "c"].forEach((args, n) => {
      vi.advanceTimersByTime(gaps[n]);
      debounced.schedule(args);
    });
    await vi.advanceTimersByTimeAsync(500);
    expect(run.mock.calls.map(([args]) => args)).toEqual(expectedRuns);
  });

  it("drops a late answer of an older call and a failure of a superseded one", async () => {
    const { pending, results, errors, debounced } = setup();
    debounced.schedule("old");
    await vi.advanceTimersByTimeAsync(500);
    debounced.schedule("new");
    await vi.advanceTimersByTimeAsync(500);
    pending.get("new")!.resolve("NEW");
    pending.get("old")!.resolve("OLD");
    await vi.runAllTimersAsync();
    expect(results).toEqual(["NEW"]);

    debounced.schedule("failing");
    await vi.advanceTimersByTimeAsync(500);
    debounced.cancel();
    pending.get("failing")!.reject(new Error("x"));
    await vi.runAllTimersAsync();
    expect(errors).toEqual([]);
  });

  it("cancel drops a waiting call", async () => {
    const { run, debounced } = setup();
    debounced.schedule("a");
    debounced.cancel();
    await vi.advanceTimersByTimeAsync(1000);
    expect(run).not.toHaveBeenCalled();
  });
});
