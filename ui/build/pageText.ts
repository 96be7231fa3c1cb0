// The characters of the page's own texts, read from the built files, and the characters a
// font's cmap maps: the two sides of the build-time check that the bundled CJK subset can
// draw every text the page ships.

// Minifiers may write non-ASCII text as \uXXXX or \u{X} escapes.
const escapePattern = /\\u\{([0-9a-fA-F]{1,6})\}|\\u([0-9a-fA-F]{4})/g;

function decodeEscapes(source: string): string {
  // Pairs of \uD8xx\uDCxx escapes become one astral character once both halves are decoded.
  return source.replace(escapePattern, (_match, braced: string | undefined, plain: string | undefined) =>
    String.fromCodePoint(parseInt((braced ?? plain)!, 16)),
  );
}

// The characters the CJK face is there for: East Asian scripts, CJK and full-width punctuation,
// and the dashes, quotes, ellipsis and arrows Chinese text sets with them. Other non-ASCII
// characters in the bundle are library regex ranges and Latin text the display families draw.
const cjkText =
  /[\p{Script=Han}\p{Script=Hiragana}\p{Script=Katakana}\p{Script=Hangul}\p{Script=Bopomofo}\u3000-\u303f\uff00-\uffef\u2010-\u2027\u2190-\u21ff\u00b7\u00d7]/u;
const invisible = /[\p{White_Space}\p{Cc}\p{Cf}\p{Co}\p{Cs}\p{Cn}]/u;

/** Every visible CJK text character of the given built sources, sorted by code point. */
export function pageTextChars(sources: readonly string[]): string[] {
  const found = new Set<number>();
  for (const source of sources) {
    for (const char of decodeEscapes(source)) {
      const code = char.codePointAt(0)!;
      if (!cjkText.test(char) || invisible.test(char)) continue;
      found.add(code);
    }
  }
  return [...found].sort((a, b) => a - b).map((code) => String.fromCodePoint(code));
}

/** The code points an SFNT font's Unicode cmap subtables (formats 4 and 12) map to a glyph. */
export function cmapCodePoints(font: Uint8Array): Set<number> {
  const view = new DataView(font.buffer, font.byteOffset, font.byteLength);
  const tableCount = view.getUint16(4);
  let cmap = -1;
  for (let i = 0; i < tableCount; i++) {
    const record = 12 + i * 16;
    const tag = String.fromCharCode(...font.subarray(record, record + 4));
    if (tag === "cmap") cmap = view.getUint32(record + 8);
  }
  if (cmap < 0) throw new Error("font has no cmap table");

  const codes = new Set<number>();
  const subtables = view.getUint16(cmap + 2);
  for (let i = 0; i < subtables; i++) {
    const platform = view.getUint16(cmap + 4 + i * 8);
    const encoding = view.getUint16(cmap + 6 + i * 8);
    const unicode = platform === 0 || (platform === 3 && (encoding === 1 || encoding === 10));
    if (!unicode) continue;
    const at = cmap + view.getUint32(cmap + 8 + i * 8);
    const format = view.getUint16(at);
    if (format === 4) readFormat4(view, at, codes);
    else if (format === 12) readFormat12(view, at, codes);
  }
  return codes;
}

function readFormat4(view: DataView, at: number, codes: Set<number>): void {
  const segments = view.getUint16(at + 6) / 2;
  const ends = at + 14;
  const starts = ends + segments * 2 + 2;
  const deltas = starts + segments * 2;
  const offsets = deltas + segments * 2;
  for (let s = 0; s < segments; s++) {
    const end = view.getUint16(ends + s * 2);
    const start = view.getUint16(starts + s * 2);
    const delta = view.getUint16(deltas + s * 2);
    const offsetAt = offsets + s * 2;
    const rangeOffset = view.getUint16(offsetAt);
    for (let code = start; code <= end && code !== 0xffff; code++) {
      let glyph: number;
      if (rangeOffset === 0) glyph = (code + delta) & 0xffff;
      else {
        const raw = view.getUint16(offsetAt + rangeOffset + (code - start) * 2);
        glyph = raw === 0 ? 0 : (raw + delta) & 0xffff;
      }
      if (glyph !== 0) codes.add(code);
    }
  }
}

function readFormat12(view: DataView, at: number, codes: Set<number>): void {
  const groups = view.getUint32(at + 12);
  for (let g = 0; g < groups; g++) {
    const group = at + 16 + g * 12;
    const start = view.getUint32(group);
    const end = view.getUint32(group + 4);
    const firstGlyph = view.getUint32(group + 8);
    for (let code = start; code <= end; code++) if (firstGlyph + (code - start) !== 0) codes.add(code);
  }
}

/** The characters of `chars` that the font cannot draw. */
export function missingFromFont(chars: readonly string[], font: Uint8Array): string[] {
  const codes = cmapCodePoints(font);
  return chars.filter((char) => !codes.has(char.codePointAt(0)!));
}
