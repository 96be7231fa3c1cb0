// The error notice of a form's own check ("correct the highlighted fields") belongs to that form:
// it goes once the last highlighted field is fixed or the form leaves the screen. A notice shown
// since then by anything else is left alone.
import { useCallback, useEffect, useRef } from "react";
import type { FieldErrors } from "../core/messages";
import type { Notice } from "../core/notice";
import type { ShowNotice, WithdrawNotice } from "./accountTypes";

export function useFieldCheckNotice(errors: FieldErrors, inView: boolean, showNotice: ShowNotice, withdrawNotice: WithdrawNotice) {
  const shown = useRef<Notice | null>(null);
  const callbacks = useRef({ showNotice, withdrawNotice });
  useEffect(() => {
    callbacks.current = { showNotice, withdrawNotice };
  });
  const hasErrors = Object.keys(errors).length > 0;
  useEffect(() => {
    if (hasErrors && inView) return;
    if (shown.current) callbacks.current.withdrawNotice(shown.current);
    shown.current = null;
  }, [hasErrors, inView]);
  return useCallback((text: string, origin?: string) => {
    const notice: Notice = origin === undefined ? { tone: "error", text } : { tone: "error", text, origin };
    shown.current = notice;
    callbacks.current.showNotice(notice);
  }, []);
}
