// Service images come through the host as data URLs; one page-wide cache shares each fetch.
import { fetchRemoteAsset } from "./bridge";

const imageCache = new Map<string, string | Promise<string>>();

export function loadRemoteImage(url: string): Promise<string> {
  const cached = imageCache.get(url);
  if (cached !== undefined) return typeof cached === "string" ? Promise.resolve(cached) : cached;
  const flight = fetchRemoteAsset(url).then((answer) => {
    if (!answer.ok) throw new Error(`Remote asset request failed: HTTP ${answer.status}`);
    imageCache.set(url, answer.dataUrl);
    return answer.dataUrl;
  });
  imageCache.set(url, flight);
  return flight;
}

export function forgetRemoteImage(url: string): void {
  imageCache.delete(url);
}
