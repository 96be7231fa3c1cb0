// A repeating timer that runs only while the page is visible: hiding the page stops it, and
// showing it again restarts it, the first step one full period later.

export interface VisibilitySource {
  readonly visibilityState: DocumentVisibilityState;
  addEventListener(type: "visibilitychange", listener: () => void): void;
  removeEventListener(type: "visibilitychange", listener: () => void): void;
}

export function isPageVisible(source: Pick<VisibilitySource, "visibilityState"> = document): boolean {
  return source.visibilityState !== "hidden";
}

/** Starts the timer; the returned function stops it for good. */
export function startVisibleInterval(step: () => void, periodMs: number, source: VisibilitySource = document): () => void {
  let timer: ReturnType<typeof setInterval> | undefined;
  const stopTimer = () => {
    if (timer !== undefined) clearInterval(timer);
    timer = undefined;
  };
  const sync = () => {
    stopTimer();
    if (isPageVisible(source)) timer = setInterval(step, periodMs);
  };
  source.addEventListener("visibilitychange", sync);
  sync();
  return () => {
    source.removeEventListener("visibilitychange", sync);
    stopTimer();
  };
}
