import { Canvas, textWidth } from "../png";
import { assets } from "./catalog";

export const iconPathPrefix = "/wp-content/uploads/";
const iconSize = 64;

const cache = new Map<string, Buffer>();

/** Icon URL of a currency file name on the given origin. */
export function iconUrl(origin: string, file: string): string {
  return `${origin}${iconPathPrefix}${file}`;
}

function drawIcon(color: [number, number, number], mark: string): Buffer {
  const canvas = new Canvas(iconSize, iconSize, [255, 255, 255]);
  canvas.disc(iconSize / 2 - 0.5, iconSize / 2 - 0.5, iconSize / 2 - 1, color);
  const scale = mark.length > 1 ? 3 : 4;
  canvas.text(Math.round((iconSize - textWidth(mark, scale)) / 2), Math.round((iconSize - 7 * scale) / 2), mark, scale, [255, 255, 255]);
  return canvas.toPng();
}

/**
 * PNG bytes for a request path under /wp-content/uploads/, or undefined when no currency uses
 * that file. Several assets share one file (the three Tether networks); the first draws it.
 */
export function iconForPath(pathname: string): Buffer | undefined {
  if (!pathname.startsWith(iconPathPrefix)) return undefined;
  let file: string;
  try {
    file = decodeURIComponent(pathname.slice(iconPathPrefix.length));
  } catch {
    return undefined;
  }
  const cached = cache.get(file);
  if (cached) return cached;
  const asset = assets.find((a) => a.icon === file);
  if (!asset) return undefined;
  const png = drawIcon(asset.color, asset.mark);
  cache.set(file, png);
  return png;
}
