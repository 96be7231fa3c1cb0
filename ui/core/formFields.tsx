// Form-field primitives: a label, the control, an optional required mark and help line, and an
// error that is tied to the control through aria-invalid and aria-describedby.
import { useId } from "react";
import type { InputHTMLAttributes, ReactNode } from "react";
import { typedText } from "./typedNumber";

interface FieldFrame {
  label: ReactNode;
  required?: boolean;
  help?: string;
  error?: string;
  /** Class of the wrapping label; "dynamic-field" by default. */
  className?: string;
}

export interface SelectOption {
  value: string;
  label: string;
}

/** ids of the help and error lines and the aria attributes of the control. */
function describedBy(baseId: string, help?: string, error?: string) {
  const helpId = help ? `${baseId}-help` : undefined;
  const errorId = error ? `${baseId}-error` : undefined;
  const ids = [helpId, errorId].filter(Boolean).join(" ");
  return {
    helpId,
    errorId,
    controlProps: {
      "aria-invalid": error ? (true as const) : undefined,
      "aria-describedby": ids || undefined,
      className: error ? "input-error" : undefined,
    },
  };
}

function LabelLine({ label, required }: Pick<FieldFrame, "label" | "required">) {
  return (
    <span>
      {label}
      {required && (
        <>
          {" "}
          <b className="req" aria-hidden="true">
            *
          </b>
        </>
      )}
    </span>
  );
}

function Notes({ helpId, errorId, help, error }: { helpId?: string; errorId?: string; help?: string; error?: string }) {
  return (
    <>
      {help && (
        <small className="form-hint" id={helpId}>
          {help}
        </small>
      )}
      {error && (
        <span className="field-error" id={errorId}>
          {error}
        </span>
      )}
    </>
  );
}

export interface TextFieldProps extends FieldFrame {
  value: string;
  onChange: (value: string) => void;
  type?: "text" | "email" | "password" | "tel";
  multiline?: boolean;
  placeholder?: string;
  name?: string;
  inputMode?: InputHTMLAttributes<HTMLInputElement>["inputMode"];
  autoComplete?: string;
  disabled?: boolean;
}

export function TextField(props: TextFieldProps) {
  const id = useId();
  const { helpId, errorId, controlProps } = describedBy(id, props.help, props.error);
  const common = {
    id,
    name: props.name,
    value: props.value,
    placeholder: props.placeholder,
    required: props.required,
    disabled: props.disabled,
    ...controlProps,
  };
  return (
    <label className={props.className ?? "dynamic-field"} htmlFor={id}>
      <LabelLine label={props.label} required={props.required} />
      {props.multiline ? (
        <textarea {...common} onChange={(event) => props.onChange(event.target.value)} />
      ) : (
        <input
          {...common}
          type={props.type ?? "text"}
          inputMode={props.inputMode ?? (props.type === "email" ? "email" : undefined)}
          autoComplete={props.autoComplete}
          onChange={(event) => props.onChange(typedText(event.target.value, props.inputMode))}
        />
      )}
      <Notes helpId={helpId} errorId={errorId} help={props.help} error={props.error} />
    </label>
  );
}

export interface SelectFieldProps extends FieldFrame {
  value: string;
  options: readonly SelectOption[];
  onChange: (value: string) => void;
  name?: string;
  disabled?: boolean;
}

export function SelectField(props: SelectFieldProps) {
  const id = useId();
  const { helpId, errorId, controlProps } = describedBy(id, props.help, props.error);
  return (
    <label className={props.className ?? "dynamic-field"} htmlFor={id}>
      <LabelLine label={props.label} required={props.required} />
      <select
        id={id}
        name={props.name}
        value={props.value}
        required={props.required}
        disabled={props.disabled}
        {...controlProps}
        onChange={(event) => props.onChange(event.target.value)}
      >
        {props.options.map((option, n) => (
          <option key={`${n}:${option.value}`} value={option.value}>
            {option.label}
          </option>
        ))}
      </select>
      <Notes helpId={helpId} errorId={errorId} help={props.help} error={props.error} />
    </label>
  );
}

export interface CheckboxFieldProps {
  label: ReactNode;
  checked: boolean;
  onChange: (checked: boolean) => void;
  name?: string;
  help?: string;
  error?: string;
  disabled?: boolean;
  /** Class of the wrapping label; "check-line" by default. */
  className?: string;
}

export function CheckboxField(props: CheckboxFieldProps) {
  const id = useId();
  const { helpId, errorId, controlProps } = describedBy(id, props.help, props.error);
  return (
    <>
      <label className={props.className ?? "check-line"} htmlFor={id}>
        <input
          id={id}
          type="checkbox"
          name={props.name}
          checked={props.checked}
          disabled={props.disabled}
          aria-invalid={controlProps["aria-invalid"]}
          aria-describedby={controlProps["aria-describedby"]}
          onChange={(event) => props.onChange(event.target.checked)}
        />
        <span>{props.label}</span>
      </label>
      <Notes helpId={helpId} errorId={errorId} help={props.help} error={props.error} />
    </>
  );
}

export interface RadioFieldProps extends FieldFrame {
  name: string;
  value: string;
  options: readonly SelectOption[];
  onChange: (value: string) => void;
  disabled?: boolean;
}

export function RadioField(props: RadioFieldProps) {
  const id = useId();
  const { helpId, errorId, controlProps } = describedBy(id, props.help, props.error);
  return (
    <fieldset
      className={props.className ?? "dynamic-field"}
      aria-invalid={controlProps["aria-invalid"]}
      aria-describedby={controlProps["aria-describedby"]}
    >
      <legend>
        <LabelLine label={props.label} required={props.required} />
      </legend>
      {props.options.map((option) => (
        <label key={option.value} className="check-line">
          <input
            type="radio"
            name={props.name}
            value={option.value}
            checked={props.value === option.value}
            disabled={props.disabled}
            onChange={() => props.onChange(option.value)}
          />
          <span>{option.label}</span>
        </label>
      ))}
      <Notes helpId={helpId} errorId={errorId} help={props.help} error={props.error} />
    </fieldset>
  );
}
