// What a number field keeps of the typed text: a Chinese input method types full-width digits
// and signs (１０００，５), which compatibility normalisation turns into their ASCII forms.
const numberModes: ReadonlySet<string> = new Set(["numeric", "decimal", "tel"]);

export function halfWidth(text: string): string {
  return text.normalize("NFKC");
}

/** A field typed in one of the number keyboards reads its text half-width; others keep it as typed. */
export function typedText(text: string, inputMode: string | undefined): string {
  return inputMode !== undefined && numberModes.has(inputMode) ? halfWidth(text) : text;
}
