// Shared by the panels that read one service page: the GET with its failure text, and the
// sync state whose superseded answers are dropped.
import { useCallback, useMemo, useRef, useState } from "react";
import { withSiteLangPrefix } from "./actionClient";
import { backendRequest } from "./bridge";
import { createLatestGate } from "./latestCall";
import type { SyncState } from "./messages";

/** The page's HTML; a non-2xx answer fails with `${failurePrefix}：HTTP <status>`. */
export async function readSitePage(path: string, failurePrefix: string): Promise<string> {
  const response = await backendRequest({ method: "GET", url: withSiteLangPrefix(path) });
  if (!response.ok) throw new Error(`${failurePrefix}：HTTP ${response.status}`);
  return response.body;
}

export function usePageSyncState(initialMessage: string) {
  const [syncState, setSyncState] = useState<SyncState>("idle");
  const [syncMessage, setSyncMessage] = useState(initialMessage);
  // The state as last set, for handlers that run before React re-renders.
  const syncStateRef = useRef<SyncState>("idle");
  const gate = useMemo(() => createLatestGate(), []);
  /** Without a message the line keeps its text. */
  const setSync = useCallback((state: SyncState, message?: string) => {
    syncStateRef.current = state;
    setSyncState(state);
    if (message !== undefined) setSyncMessage(message);
  }, []);
  return { syncState, syncMessage, syncStateRef, setSync, gate };
}
