// Sign-in state shared by the auth controller and the account-page sync, and the two
// local-storage markers that remember it between runs.

export type AuthState = "unknown" | "guest" | "authenticated" | "loggingOut";

export const authenticatedMarkerKey = "korvel.authenticatedSession.v1";
export const guestMarkerKey = "korvel.guestSession.v1";

// Storage may be unavailable (private mode, quota); a failed access is ignored and a failed
// read counts as "not set".
function readMarker(key: string): boolean {
  try {
    return window.localStorage.getItem(key) === "1";
  } catch {
    return false;
  }
}

function writeMarker(key: string, set: boolean): void {
  try {
    if (set) window.localStorage.setItem(key, "1");
    else window.localStorage.removeItem(key);
  } catch {
    // ignored: the marker is only a hint for the next start
  }
}

export function hasAuthenticatedMarker(): boolean {
  return readMarker(authenticatedMarkerKey);
}

export function hasGuestMarker(): boolean {
  return readMarker(guestMarkerKey);
}

export function markAuthenticatedSession(): void {
  writeMarker(authenticatedMarkerKey, true);
  writeMarker(guestMarkerKey, false);
}

export function markGuestSession(): void {
  writeMarker(authenticatedMarkerKey, false);
  writeMarker(guestMarkerKey, true);
}

export function clearGuestMarker(): void {
  writeMarker(guestMarkerKey, false);
}
