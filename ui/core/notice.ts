export type NoticeTone = "success" | "error" | "info";

export interface Notice {
  tone: NoticeTone;
  text: string;
}
