// What a number field keeps of the typed text: a Chinese input method types full-width digits
// and signs (１０００．５), which compatibility normalisation turns into their ASCII forms, and the
// ideographic full stop "。" where a decimal point is meant. Nothing typed is dropped, so digits
// are never joined across a sign the rule does not know; the check says what is wrong instead.
const numberModes: ReadonlySet<string> = new Set(["numeric", "decimal"]);

export function halfWidth(text: string): string {
  return text.normalize("NFKC");
}

/** The one number rule: half-width, "。" read as the decimal point. */
export function numberText(text: string): string {
  return halfWidth(text).replace(/。/g, ".");
}

/** A number field reads its text by the number rule, a phone field half-width; others keep it as typed. */
export function typedText(text: string, inputMode: string | undefined): string {
  if (inputMode === "tel") return halfWidth(text);
  return inputMode !== undefined && numberModes.has(inputMode) ? numberText(text) : text;
}

export type DecimalReading = { kind: "number"; value: number } | { kind: "empty" } | { kind: "comma" } | { kind: "format" };

export const commaNotDecimalText = "逗号不是小数点：小数请用“.”或“。”，数字之间不要加逗号。";

const decimalPattern = /^\d+(\.\d+)?$/;

/** A typed decimal number; a comma is refused rather than guessed as a point or a separator. */
export function readDecimal(text: string): DecimalReading {
  const value = numberText(text).trim();
  if (value === "") return { kind: "empty" };
  if (value.includes(",")) return { kind: "comma" };
  return decimalPattern.test(value) ? { kind: "number", value: Number(value) } : { kind: "format" };
}
