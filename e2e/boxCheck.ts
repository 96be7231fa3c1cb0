// The box check: after the fonts have loaded, draws every distinct visible character of the page
// in the font its element computes and fails on one that comes out as a missing-glyph box.
// A box is a drawing that equals the drawing of a code point no font maps, that is identical to
// the drawing of a different ideograph, or that leaves no ink at all. It runs in any engine
// through one script: Playwright's page.evaluate(boxCheckExpression()) or a WebDriver
// "execute async" call with boxCheckAsyncScript().

export interface BoxCheckResult {
  /** Distinct visible characters checked, in all fonts together. */
  checked: number;
  /** Han characters among them. */
  han: number;
  /** Characters drawn as a box or not at all, each with the font it was drawn in. */
  boxes: { char: string; font: string; reason: "notdef" | "same-as-other" | "no-ink" }[];
}

// The script runs inside the page, so it is kept as plain JavaScript text: a compiled function's
// toString() may carry the compiler's helpers, which the page does not have.
const source = String.raw`async (root) => {
  const size = 32;
  const noGlyph = String.fromCodePoint(0x10fffd);
  const isHan = (char) => /\p{Script=Han}/u.test(char);
  const skip = /[\p{White_Space}\p{Cc}\p{Cf}\p{M}]/u;

  const visible = (element) => {
    const style = getComputedStyle(element);
    if (style.visibility !== "visible" || Number(style.opacity) === 0) return false;
    return element.getClientRects().length > 0;
  };
  const fontOf = (element) => {
    const style = getComputedStyle(element);
    return style.fontStyle + " " + style.fontWeight + " " + size + "px " + style.fontFamily;
  };

  const byFont = new Map();
  const add = (element, text) => {
    if (!text || !visible(element)) return;
    const font = fontOf(element);
    let chars = byFont.get(font);
    if (!chars) byFont.set(font, (chars = new Set()));
    for (const char of text) if (!skip.test(char)) chars.add(char);
  };
  const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    if (node.parentElement) add(node.parentElement, node.textContent);
  }
  for (const input of root.querySelectorAll("input, textarea")) {
    if (["password", "checkbox", "radio", "hidden"].includes(input.type)) continue;
    add(input, input.value || input.placeholder);
  }

  const canvas = document.createElement("canvas");
  canvas.width = size * 2;
  canvas.height = size * 2;
  const context = canvas.getContext("2d", { willReadFrequently: true });
  // A fingerprint of one drawing: its ink count and a hash of its alpha values.
  const draw = (font, char) => {
    context.clearRect(0, 0, canvas.width, canvas.height);
    context.font = font;
    context.textBaseline = "middle";
    context.fillStyle = "#000";
    context.fillText(char, size / 2, size);
    const data = context.getImageData(0, 0, canvas.width, canvas.height).data;
    let hash = 2166136261;
    let ink = 0;
    for (let i = 3; i < data.length; i += 4) {
      if (data[i] > 0) ink++;
      hash = Math.imul(hash ^ data[i], 16777619) >>> 0;
    }
    return { ink, print: ink + ":" + hash };
  };

  await document.fonts.ready;
  for (const [font, chars] of byFont) await document.fonts.load(font, [...chars].join(""));
  await document.fonts.ready;

  const result = { checked: 0, han: 0, boxes: [] };
  const all = new Set();
  for (const [font, chars] of byFont) {
    const missing = draw(font, noGlyph).print;
    const hanPrints = new Map();
    for (const char of chars) {
      all.add(char);
      const { ink, print } = draw(font, char);
      if (ink === 0) result.boxes.push({ char, font, reason: "no-ink" });
      else if (print === missing) result.boxes.push({ char, font, reason: "notdef" });
      else if (isHan(char)) {
        if (hanPrints.has(print)) result.boxes.push({ char, font, reason: "same-as-other" });
        else hanPrints.set(print, char);
      }
    }
  }
  result.checked = all.size;
  result.han = [...all].filter(isHan).length;
  return result;
}`;

/** An expression that evaluates to a promise of the page's BoxCheckResult. */
export function boxCheckExpression(): string {
  return `(${source})(document.body)`;
}

/** The body of a W3C WebDriver "execute async script" call; the result is the BoxCheckResult. */
export function boxCheckAsyncScript(): string {
  return `const done = arguments[arguments.length - 1];
(${source})(document.body).then(done, (error) => done({ checked: 0, han: 0, boxes: [], error: String(error) }));`;
}

/** Throws with the offending characters when the page showed a box, or checked no Chinese at all. */
export function assertNoBoxes(result: BoxCheckResult & { error?: string }, where: string): void {
  if (result.error) throw new Error(`box check failed to run on ${where}: ${result.error}`);
  if (result.han === 0) throw new Error(`box check on ${where} found no Chinese text to check`);
  if (result.boxes.length > 0) {
    const list = result.boxes.map((box) => `${box.char} (${box.reason}, ${box.font})`).join("\n  ");
    throw new Error(`${result.boxes.length} of ${result.checked} characters on ${where} draw as boxes:\n  ${list}`);
  }
}
