// Request bodies: application/x-www-form-urlencoded and multipart/form-data (RFC 7578).
export interface UploadedFile {
  field: string;
  filename: string;
  contentType: string | null;
  data: Buffer;
}

export interface ParsedBody {
  form: URLSearchParams;
  files: UploadedFile[];
}

export function parseBody(contentType: string | undefined, raw: Buffer): ParsedBody {
  const type = (contentType ?? "").toLowerCase();
  if (type.startsWith("multipart/form-data")) {
    const boundary = /boundary=(?:"([^"]+)"|([^;]+))/i.exec(contentType ?? "");
    if (boundary) return parseMultipart(raw, (boundary[1] ?? boundary[2]!).trim());
    return { form: new URLSearchParams(), files: [] };
  }
  // Forms arrive with or without a content type; anything else that looks like a form is read too.
  return { form: new URLSearchParams(raw.toString("utf8")), files: [] };
}

function parseMultipart(raw: Buffer, boundary: string): ParsedBody {
  const form = new URLSearchParams();
  const files: UploadedFile[] = [];
  const delimiter = Buffer.from(`--${boundary}`);
  let pos = raw.indexOf(delimiter);
  while (pos !== -1) {
    let start = pos + delimiter.length;
    if (raw.subarray(start, start + 2).toString() === "--") break;
    if (raw.subarray(start, start + 2).toString() === "\r\n") start += 2;
    const next = raw.indexOf(delimiter, start);
    if (next === -1) break;
    let part = raw.subarray(start, next);
    if (part.subarray(part.length - 2).toString() === "\r\n") part = part.subarray(0, part.length - 2);
    const headEnd = part.indexOf("\r\n\r\n");
    if (headEnd !== -1) {
      const head = part.subarray(0, headEnd).toString("utf8");
      const data = part.subarray(headEnd + 4);
      const disposition = /content-disposition:([^\r\n]*)/i.exec(head)?.[1] ?? "";
      const name = /\bname="([^"]*)"/i.exec(disposition)?.[1];
      const filename = /\bfilename="([^"]*)"/i.exec(disposition)?.[1];
      const partType = /content-type:\s*([^\r\n]*)/i.exec(head)?.[1]?.trim() ?? null;
      if (name !== undefined) {
        if (filename !== undefined) files.push({ field: name, filename, contentType: partType, data: Buffer.from(data) });
        else form.append(name, data.toString("utf8"));
      }
    }
    pos = next;
  }
  return { form, files };
}

/** Cookie header to a name → value map (first occurrence wins, RFC 6265 §5.4 order). */
export function parseCookies(header: string | undefined): Record<string, string> {
  const out: Record<string, string> = {};
  for (const piece of (header ?? "").split(";")) {
    const eq = piece.indexOf("=");
    if (eq <= 0) continue;
    const name = piece.slice(0, eq).trim();
    if (name && !(name in out)) out[name] = piece.slice(eq + 1).trim();
  }
  return out;
}
