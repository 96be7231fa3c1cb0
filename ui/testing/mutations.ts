// Arbitraries that damage saved service answers the way a broken or hostile service might:
// cut pages, lost and doubled elements, huge texts, wrong JSON types and markup in every text.
import fc from "fast-check";

/** Element markup put into texts; none of it may come out of a scraper as markup. */
const markupProbes = [
  '<img src="x" onerror="probe()">',
  "<script>probe()</script>",
  '<a href="javascript:probe()">x</a>',
  "<b>粗体</b><i>",
] as const;

/** A text that is markup, an escaped tag, control and far-away characters, or very long. */
const hostileText: fc.Arbitrary<string> = fc.oneof(
  fc.constantFrom(...markupProbes),
  fc.constantFrom("", " ", "\u0000\u202e\ufeff", "😀".repeat(3), "null", "-1e309", "NaN"),
  fc.string({ maxLength: 40 }),
  fc.nat({ max: 20_000 }).map((size) => "长".repeat(size)),
);

type HtmlEdit =
  | { kind: "truncate"; at: number }
  | { kind: "remove" | "duplicate"; pick: number }
  | { kind: "text"; pick: number; text: string }
  | { kind: "attr"; pick: number; text: string };

const htmlEdit: fc.Arbitrary<HtmlEdit> = fc.oneof(
  fc.record({ kind: fc.constant("truncate" as const), at: fc.double({ min: 0, max: 1, noNaN: true }) }),
  fc.record({ kind: fc.constantFrom("remove" as const, "duplicate" as const), pick: fc.nat() }),
  fc.record({ kind: fc.constant("text" as const), pick: fc.nat(), text: hostileText }),
  fc.record({ kind: fc.constant("attr" as const), pick: fc.nat(), text: fc.string().map((text) => text.replace(/</g, "")) }),
);

function applyEdit(html: string, edit: HtmlEdit): string {
  if (edit.kind === "truncate") return html.slice(0, Math.floor(html.length * edit.at));
  const doc = new DOMParser().parseFromString(html, "text/html");
  const elements = [...doc.body.querySelectorAll("*")];
  if (elements.length === 0) return html;
  const element = elements[edit.pick % elements.length];
  switch (edit.kind) {
    case "remove":
      element.remove();
      break;
    case "duplicate":
      element.after(element.cloneNode(true));
      break;
    case "text": {
      // Raw-text elements hold the service's text as written, not markup.
      if (/^(textarea|script|style|title|noscript)$/i.test(element.tagName)) break;
      // Markup probes go in as elements, so the scraper meets them as real markup.
      const holder = doc.createElement("template");
      holder.innerHTML = edit.text;
      const texts = [...element.childNodes].filter((node) => node.nodeType === Node.TEXT_NODE);
      if (texts.length > 0) texts[edit.pick % texts.length].replaceWith(holder.content);
      else element.append(holder.content);
      break;
    }
    case "attr": {
      const attributes = [...element.attributes];
      if (attributes.length > 0) element.setAttribute(attributes[edit.pick % attributes.length].name, edit.text);
      break;
    }
  }
  return doc.documentElement.outerHTML;
}

/** A service page damaged by one to four edits. */
export function mutatedHtml(...seeds: string[]): fc.Arbitrary<string> {
  return fc
    .tuple(fc.constantFrom(...seeds), fc.array(htmlEdit, { minLength: 1, maxLength: 4 }))
    .map(([seed, edits]) => edits.reduce(applyEdit, seed));
}

const wrongValue: fc.Arbitrary<unknown> = fc.oneof(
  hostileText,
  fc.constantFrom(null, undefined, true, 0, -1, Number.NaN, Infinity, [], {}, [null], { toString: 1 }),
  fc.integer(),
  fc.array(hostileText, { maxLength: 3 }),
  fc.dictionary(fc.string({ maxLength: 8 }), hostileText, { maxKeys: 3, noNullPrototype: true }),
);

/** A JSON answer with some of its values replaced by wrong types and hostile texts, or dropped. */
export function mutatedAnswer(...seeds: Record<string, unknown>[]): fc.Arbitrary<unknown> {
  const fromSeed = fc
    .tuple(fc.constantFrom(...seeds), fc.array(fc.tuple(fc.nat(), fc.option(wrongValue, { nil: undefined })), { maxLength: 4 }))
    .map(([seed, edits]) => {
      const answer: Record<string, unknown> = { ...seed };
      const keys = Object.keys(seed);
      for (const [pick, value] of edits) {
        const key = keys[pick % keys.length];
        if (value === undefined) delete answer[key];
        else answer[key] = value;
      }
      return answer;
    });
  return fc.oneof({ arbitrary: fromSeed, weight: 4 }, { arbitrary: wrongValue, weight: 1 });
}

/** Every string inside a value, however deep. */
export function stringsIn(value: unknown, found: string[] = []): string[] {
  if (typeof value === "string") found.push(value);
  else if (Array.isArray(value)) value.forEach((item) => stringsIn(item, found));
  else if (typeof value === "object" && value !== null) Object.values(value).forEach((item) => stringsIn(item, found));
  return found;
}

/** An element tag, as opposed to a lone "<" in a text. */
export const markupPattern = /<\s*\/?\s*(img|script|a|b|i)\b[^>]*>/i;

/**
 * The types of a parse result, so a damaged page can be checked against the record its intact
 * page gives: the same keys hold the same kinds of value, arrays hold items of one shape.
 */
export function shapeOf(value: unknown): unknown {
  if (Array.isArray(value)) return value.length === 0 ? "array" : ["array", shapeOf(value[0])];
  if (typeof value === "object" && value !== null) {
    return Object.fromEntries(Object.entries(value).map(([key, item]) => [key, shapeOf(item)]));
  }
  return typeof value;
}

/** Whether a result fits the shape of the intact result; optional values may come and go. */
export function fitsShape(value: unknown, shape: unknown): boolean {
  if (value === undefined) return true;
  if (shape === "undefined") return true;
  if (shape === "array") return Array.isArray(value);
  if (Array.isArray(shape)) return Array.isArray(value) && value.every((item) => fitsShape(item, shape[1]));
  if (typeof shape === "object" && shape !== null) {
    if (typeof value !== "object" || value === null || Array.isArray(value)) return false;
    const entries = shape as Record<string, unknown>;
    return Object.entries(value).every(([key, item]) => !(key in entries) || fitsShape(item, entries[key]));
  }
  return typeof value === shape;
}

/**
 * The properties every scraper keeps over damaged copies of its saved pages: it returns (or
 * throws only its own clear error), the result has the intact page's shape, and markup met in
 * the page never comes out as markup.
 */
export function checkScraper(parse: (html: string) => unknown, seeds: readonly string[], numRuns: number): void {
  const shape = shapeOf(parse(seeds[0]));
  fc.assert(
    fc.property(mutatedHtml(...seeds), (html) => {
      const result = parse(html);
      if (!fitsShape(result, shape)) throw new Error(`result does not fit the intact shape: ${JSON.stringify(result)}`);
      const leaked = stringsIn(result).find((text) => markupPattern.test(text));
      if (leaked !== undefined) throw new Error(`markup came out as text: ${leaked.slice(0, 200)}`);
    }),
    { numRuns },
  );
}

/** A refusal with markup in its status line and in field errors given as a map and as a list. */
export const refusalAnswer = {
  status: "error",
  status_text: "<p>请检查<b>邮箱</b></p>",
  error_fields: { email: "<i>邮箱</i>格式不正确", login: "必填", id: "<b>编号</b>无效" },
  errors: [{ name: "pass", message: "<img src=x onerror=probe()>太短" }, "captcha", { field: "sum", text: 5 }],
  ncapt1: "/captcha/1.png",
  ncapt2: "/captcha/2.png",
  nsymb: "+",
};

/** Over damaged refusals, every field error a reader gives is a plain text. */
export function checkFieldErrors(read: (answer: unknown) => Record<string, unknown>, numRuns: number): void {
  fc.assert(
    fc.property(mutatedAnswer(refusalAnswer), (answer) => {
      for (const [field, text] of Object.entries(read(answer))) {
        if (typeof text !== "string" || markupPattern.test(text)) throw new Error(`${field}: ${String(text)}`);
      }
    }),
    { numRuns },
  );
}
