// The primary button of a form: a spinner stands in for its icon while the form is sent.
import { LoaderCircle } from "lucide-react";
import type { ReactNode } from "react";

export function SubmitButton({
  working,
  disabled = working,
  icon,
  label,
  onClick,
}: {
  working: boolean;
  disabled?: boolean;
  icon: ReactNode;
  label: string;
  /** Without it the button submits its form. */
  onClick?: () => void;
}) {
  return (
    <button type={onClick ? "button" : "submit"} className="primary-action" disabled={disabled} onClick={onClick}>
      {working ? <LoaderCircle size={18} className="spin" aria-hidden="true" /> : icon}
      {label}
    </button>
  );
}
