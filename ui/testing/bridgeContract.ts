// The answer records of the five host commands, as data: what docs/bridge.md states, checked
// against the real host (end to end) and against the page's fake bridge (page tests), so the
// two cannot drift apart.

export type HostCommand =
  "backend_request" | "backend_session_state" | "reset_backend_session" | "backend_upload_file" | "fetch_remote_asset";

type FieldKind = "status" | "boolean" | "text" | "text-or-null";

const backendResponse: Record<string, FieldKind> = {
  status: "status",
  ok: "boolean",
  finalUrl: "text",
  contentType: "text-or-null",
  body: "text",
};

/** Fields a record may also carry, absent in the usual case. */
const optionalFields: Partial<Record<HostCommand, Record<string, FieldKind>>> = {
  backend_session_state: { notice: "text" },
};

/** Each command's answer: a record with exactly these fields, or null. */
export const answerShapes: Record<HostCommand, Record<string, FieldKind> | null> = {
  backend_request: backendResponse,
  backend_upload_file: backendResponse,
  backend_session_state: { hasCookies: "boolean" },
  reset_backend_session: null,
  fetch_remote_asset: { status: "status", ok: "boolean", finalUrl: "text", contentType: "text", dataUrl: "text" },
};

function kindProblem(kind: FieldKind, value: unknown): string | null {
  switch (kind) {
    case "status":
      return Number.isInteger(value) && (value as number) >= 100 && (value as number) <= 599 ? null : "an HTTP status";
    case "boolean":
      return typeof value === "boolean" ? null : "a boolean";
    case "text":
      return typeof value === "string" ? null : "a text";
    case "text-or-null":
      return typeof value === "string" || value === null ? null : "a text or null";
  }
}

/** Everything in `value` that breaks the answer record of `command`; empty when it conforms. */
export function answerProblems(command: HostCommand, value: unknown): string[] {
  const shape = answerShapes[command];
  if (shape === null) return value === null ? [] : [`${command} answers null, got ${JSON.stringify(value)}`];
  if (typeof value !== "object" || value === null || Array.isArray(value)) {
    return [`${command} answers a record, got ${JSON.stringify(value)}`];
  }
  const record = value as Record<string, unknown>;
  const problems: string[] = [];
  for (const [field, kind] of Object.entries(shape)) {
    if (!(field in record)) problems.push(`${command}.${field} is absent`);
    else {
      const expected = kindProblem(kind, record[field]);
      if (expected) problems.push(`${command}.${field} must be ${expected}, got ${JSON.stringify(record[field])}`);
    }
  }
  const optional = optionalFields[command] ?? {};
  for (const field of Object.keys(record)) {
    if (field in shape) continue;
    const kind = optional[field];
    if (kind === undefined) problems.push(`${command}.${field} is not part of the answer`);
    else {
      const expected = kindProblem(kind, record[field]);
      if (expected) problems.push(`${command}.${field} must be ${expected}, got ${JSON.stringify(record[field])}`);
    }
  }
  if (problems.length > 0) return problems;

  if ("ok" in shape) {
    const status = record.status as number;
    if (record.ok !== (status >= 200 && status <= 299)) problems.push(`${command}.ok must say whether ${status} is 2xx`);
  }
  if (command === "fetch_remote_asset" && !(record.dataUrl as string).startsWith(`data:${record.contentType as string};base64,`)) {
    problems.push("fetch_remote_asset.dataUrl must be a base64 data URL of its contentType");
  }
  return problems;
}
