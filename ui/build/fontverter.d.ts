declare module "fontverter" {
  export function convert(buffer: Uint8Array, toFormat: "sfnt" | "woff" | "woff2", fromFormat?: string): Promise<Buffer>;
  export function detectFormat(buffer: Uint8Array): "sfnt" | "woff" | "woff2";
}
