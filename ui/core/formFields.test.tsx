import { fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { CheckboxField, RadioField, SelectField, TextField } from "./formFields";

describe("form fields", () => {
  it.each<[string, string | undefined, string | undefined, string[]]>([
    ["help only", "帮助", undefined, ["帮助"]],
    ["error only", undefined, "请填写此项", ["请填写此项"]],
    ["help and error", "帮助", "请填写此项", ["帮助", "请填写此项"]],
    ["neither", undefined, undefined, []],
  ])("text field ties %s to the input", (_name, help, error, described) => {
    render(<TextField label="账号" required value="" help={help} error={error} onChange={() => {}} />);
    const input = screen.getByLabelText(/账号/);
    const ids = (input.getAttribute("aria-describedby") ?? "").split(" ").filter(Boolean);
    expect(ids.map((id) => document.getElementById(id)?.textContent)).toEqual(described);
    expect(input.getAttribute("aria-invalid")).toBe(error ? "true" : null);
    expect(input.classList.contains("input-error")).toBe(Boolean(error));
  });

  it("marks a required field and reports typed text, ticks and choices", () => {
    const onText = vi.fn();
    const onTick = vi.fn();
    const onSelect = vi.fn();
    const onRadio = vi.fn();
    render(
      <>
        <TextField label="备注" required multiline value="" onChange={onText} />
        <SelectField
          label="方式"
          value="a"
          options={[
            { value: "a", label: "A" },
            { value: "b", label: "B" },
          ]}
          onChange={onSelect}
        />
        <CheckboxField label="同意" checked={false} onChange={onTick} />
        <RadioField
          label="通知"
          name="n"
          value="email"
          options={[
            { value: "email", label: "邮件" },
            { value: "sms", label: "短信" },
          ]}
          onChange={onRadio}
        />
      </>,
    );
    expect(screen.getByLabelText(/备注/).tagName).toBe("TEXTAREA");
    expect(document.querySelector(".req")?.textContent).toBe("*");
    fireEvent.change(screen.getByLabelText(/备注/), { target: { value: "x" } });
    fireEvent.change(screen.getByLabelText("方式"), { target: { value: "b" } });
    fireEvent.click(screen.getByLabelText("同意"));
    fireEvent.click(screen.getByLabelText("短信"));
    expect([onText.mock.calls, onSelect.mock.calls, onTick.mock.calls, onRadio.mock.calls]).toEqual([
      [["x"]],
      [["b"]],
      [[true]],
      [["sms"]],
    ]);
  });

  it("reads full-width digits typed into a number field as ASCII, and leaves a text field as typed", () => {
    const onAmount = vi.fn();
    const onName = vi.fn();
    render(
      <>
        <TextField label="金额" inputMode="decimal" value="" onChange={onAmount} />
        <TextField label="姓名" value="" onChange={onName} />
      </>,
    );
    fireEvent.change(screen.getByLabelText("金额"), { target: { value: "１０００．５" } });
    fireEvent.change(screen.getByLabelText("姓名"), { target: { value: "张三１" } });
    expect(onAmount).toHaveBeenCalledWith("1000.5");
    expect(onName).toHaveBeenCalledWith("张三１");
  });
});
