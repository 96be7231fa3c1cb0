import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { isPageVisible, startVisibleInterval } from "./visibleInterval";
import type { VisibilitySource } from "./visibleInterval";

function fakePage(initial: DocumentVisibilityState) {
  const listeners = new Set<() => void>();
  const page = {
    visibilityState: initial,
    addEventListener: (_type: string, listener: () => void) => listeners.add(listener),
    removeEventListener: (_type: string, listener: () => void) => listeners.delete(listener),
    set(state: DocumentVisibilityState) {
      page.visibilityState = state;
      listeners.forEach((listener) => listener());
    },
    listeners,
  };
  return page;
}

describe("startVisibleInterval", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  // Each script: [milliseconds to advance, visibility to set afterwards or null], starting visible
  // or hidden; the expected count is the steps that ran.
  it.each<[string, DocumentVisibilityState, [number, DocumentVisibilityState | null][], number]>([
    ["visible: one step per full period", "visible", [[10_000, null]], 2],
    ["hidden from the start: no step", "hidden", [[20_000, null]], 0],
    [
      "hidden mid-way: no step while hidden",
      "visible",
      [
        [5_000, "hidden"],
        [30_000, null],
      ],
      1,
    ],
    [
      "shown again: first step one full period later",
      "visible",
      [
        [4_000, "hidden"],
        [1_000, "visible"],
        [4_999, null],
      ],
      0,
    ],
    [
      "shown again: then it steps",
      "visible",
      [
        [4_000, "hidden"],
        [1_000, "visible"],
        [5_000, null],
      ],
      1,
    ],
  ])("%s", (_name, initial, script, expected) => {
    const page = fakePage(initial);
    const step = vi.fn();
    startVisibleInterval(step, 5_000, page as VisibilitySource);
    for (const [ms, next] of script) {
      vi.advanceTimersByTime(ms);
      if (next) page.set(next);
    }
    expect(step).toHaveBeenCalledTimes(expected);
  });

  it("stop ends the timer and the visibility listener", () => {
    const page = fakePage("visible");
    const step = vi.fn();
    const stop = startVisibleInterval(step, 1_000, page as VisibilitySource);
    stop();
    page.set("visible");
    vi.advanceTimersByTime(5_000);
    expect(step).not.toHaveBeenCalled();
    expect(page.listeners.size).toBe(0);
  });

  it("isPageVisible counts everything but hidden as visible", () => {
    expect([isPageVisible({ visibilityState: "visible" }), isPageVisible({ visibilityState: "hidden" })]).toEqual([true, false]);
  });
});
