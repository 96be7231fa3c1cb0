// The primary button of a form: a spinner stands in for its icon while the form is sent.
import { LoaderCircle } from "lucide-react";
import type { ReactNode } from "react";
import { FormOutcome } from "./NoticeBanner";

export function SubmitButton({
  working,
  disabled = working,
  icon,
  label,
  onClick,
  outcomeOrigin,
}: {
  working: boolean;
  disabled?: boolean;
  icon: ReactNode;
  label: string;
  /** Without it the button submits its form. */
  onClick?: () => void;
  /** The origin of the form's notices, repeated under the button. */
  outcomeOrigin?: string;
}) {
  return (
    <>
      <button type={onClick ? "button" : "submit"} className="primary-action" disabled={disabled} onClick={onClick}>
        {working ? <LoaderCircle size={18} className="spin" aria-hidden="true" /> : icon}
        {label}
      </button>
      {outcomeOrigin !== undefined && <FormOutcome origin={outcomeOrigin} />}
    </>
  );
}
