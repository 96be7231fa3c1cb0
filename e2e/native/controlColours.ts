// Whether the form controls on screen are drawn in the design's dark palette rather than the
// toolkit's own look: each control's computed appearance, and pixels of the native window's
// screenshot sampled where the control paints its field, box or scrollbar.
import type { Pixels, Rgb } from "./png";

export interface ControlProbe {
  what: string;
  kind: "field" | "box" | "scrollbar";
  /** The computed appearance of a control the toolkit would draw ("none" when the page draws it). */
  appearance: string;
  /** The points to sample, in CSS pixels of the viewport. */
  points: [number, number][];
}

/**
 * A WebDriver "execute" body answering `ControlProbe[]` for the controls inside the viewport:
 * select, check box, radio, text fields (a field with the light error tint is the design's own
 * and left out) and every element that scrolls its content with a visible scrollbar.
 */
export const controlProbeScript = `
const inView = (r) => r.width > 0 && r.height > 0 && r.top >= 0 && r.left >= 0 && r.bottom <= innerHeight && r.right <= innerWidth;
// Only points where the control itself is on top: a scrolled container clips what lies outside it.
const onTop = (el, points) => points.filter(([x, y]) => el.contains(document.elementFromPoint(x, y)));
const name = (el) => el.getAttribute("aria-label") || el.name || el.type || el.tagName.toLowerCase();
const probes = [];
for (const el of document.querySelectorAll("select, input, textarea")) {
  const r = el.getBoundingClientRect();
  if (!inView(r) || el.classList.contains("input-error") || el.type === "hidden") continue;
  const style = getComputedStyle(el);
  const appearance = style.appearance || style.webkitAppearance || "";
  if (el.type === "checkbox" || el.type === "radio") {
    probes.push({ what: el.type + " " + name(el), kind: "box", appearance, points: onTop(el, [[r.left + r.width / 2, r.top + r.height / 2], [r.left + 3, r.top + r.height / 2]]) });
  } else {
    // The left padding, clear of the text, and for a select the arrow's corner.
    const y = r.top + r.height / 2;
    const points = [[r.left + 4, y], [r.left + 6, r.top + 4]];
    if (el.tagName === "SELECT") points.push([r.right - 6, y], [r.right - 22, y + 6]);
    const field = el.tagName === "SELECT" || el.type === "search" || el.type === "number";
    probes.push({ what: el.tagName.toLowerCase() + " " + name(el), kind: "field", appearance: field ? appearance : "none", points: onTop(el, points) });
  }
}
for (const el of document.querySelectorAll("*")) {
  const style = getComputedStyle(el);
  if (!/(auto|scroll)/.test(style.overflowY) || el.scrollHeight <= el.clientHeight + 1) continue;
  const r = el.getBoundingClientRect();
  const bar = el.offsetWidth - el.clientWidth - parseFloat(style.borderLeftWidth) - parseFloat(style.borderRightWidth);
  if (bar < 2 || r.height < 40) continue;
  const top = Math.max(r.top, 0);
  const bottom = Math.min(r.bottom, innerHeight);
  const x = Math.min(r.right, innerWidth) - parseFloat(style.borderRightWidth) - bar / 2;
  probes.push({ what: "scrollbar of ." + [...el.classList].join("."), kind: "scrollbar", appearance: "none",
    points: onTop(el, [0.1, 0.3, 0.5, 0.7, 0.9].map((f) => [x, top + (bottom - top) * f])) });
}
return probes.filter((probe) => probe.points.length > 0);`;

/**
 * The design's blue-black surfaces and fields, or its cyan accents and glows; never a light
 * field nor the neutral grey of a dark toolkit theme.
 */
function inPalette([r, g, b]: Rgb): boolean {
  const brightest = Math.max(r, g, b);
  return brightest < 30 || (brightest < 100 && b - r >= 8) || (g - r > 60 && b - r > 60);
}

/** One line per control that keeps the toolkit's look or paints a colour outside the palette. */
export function offPalette(pixels: Pixels, probes: readonly ControlProbe[], scale: number): string[] {
  const problems: string[] = [];
  for (const probe of probes) {
    if (probe.appearance !== "none" && probe.appearance !== "textfield") {
      problems.push(`${probe.what}: drawn by the toolkit (appearance ${probe.appearance})`);
    }
    for (const [x, y] of probe.points) {
      const px = Math.min(pixels.width - 1, Math.max(0, Math.round(x * scale)));
      const py = Math.min(pixels.height - 1, Math.max(0, Math.round(y * scale)));
      const colour = pixels.at(px, py);
      if (!inPalette(colour)) problems.push(`${probe.what}: rgb(${colour.join(", ")}) at ${Math.round(x)},${Math.round(y)}`);
    }
  }
  return problems;
}
