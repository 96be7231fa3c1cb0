export type NoticeTone = "success" | "error" | "info";

export interface Notice {
  tone: NoticeTone;
  text: string;
  /** Technical text a user can expand, such as the host's error for a transport failure. */
  detail?: string;
}
