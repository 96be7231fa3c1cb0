import { CircleCheck, TriangleAlert } from "lucide-react";
import type { Notice } from "../core/notice";

export function NoticeBanner({ notice }: { notice: Notice | null }) {
  if (!notice) return null;
  const Icon = notice.tone === "error" ? TriangleAlert : CircleCheck;
  return (
    <section className={`notice ${notice.tone}`} role="status">
      <Icon size={17} aria-hidden="true" />
      <span>{notice.text}</span>
    </section>
  );
}
