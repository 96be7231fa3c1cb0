import { fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { CaptchaPanel } from "./CaptchaPanel";
import type { CaptchaPanelProps } from "./CaptchaPanel";

function panel(overrides: Partial<CaptchaPanelProps> = {}) {
  const props: CaptchaPanelProps = {
    value: "",
    images: {},
    stateText: "待刷新",
    isLoading: false,
    onChange: vi.fn(),
    onRefresh: vi.fn(),
    onImageLoad: vi.fn(),
    onImageError: vi.fn(),
    ...overrides,
  };
  const view = render(<CaptchaPanel {...props} />);
  const equation = () =>
    [...view.container.querySelectorAll(".captcha-equation > img, .captcha-equation > b")].map(
      (node) => node.getAttribute("alt") ?? node.textContent,
    );
  return { props, equation, ...view };
}

describe("CaptchaPanel", () => {
  it.each<[string, CaptchaPanelProps["images"], string[]]>([
    ["no image: only the state text", {}, ["待刷新"]],
    ["left image without a symbol", { left: "data:image/png;base64,AA" }, ["验证码左侧数字", "?", "="]],
    [
      "both images and the symbol",
      { left: "data:image/png;base64,AA", right: "data:image/png;base64,BB", symbol: "+" },
      ["验证码左侧数字", "+", "验证码右侧数字", "="],
    ],
  ])("%s", (_name, images, expected) => {
    expect(panel({ images }).equation()).toEqual(expected);
  });

  it("reports image load per side and errors", () => {
    const { props, container } = panel({ images: { left: "data:a", right: "data:b" } });
    const [left, right] = container.querySelectorAll("img");
    fireEvent.load(right);
    fireEvent.load(left);
    expect(props.onImageLoad).toHaveBeenNthCalledWith(1, "right");
    expect(props.onImageLoad).toHaveBeenNthCalledWith(2, "left");
    fireEvent.error(left);
    expect(props.onImageError).toHaveBeenCalledTimes(1);
  });

  it("images that cannot load give way to the state text, with refresh still there, until new images come", () => {
    const { props, container, rerender, equation } = panel({ images: { left: "data:a", right: "data:b", symbol: "+" } });
    fireEvent.error(container.querySelector("img")!);
    rerender(<CaptchaPanel {...props} stateText="图片加载失败" />);
    expect(equation()).toEqual(["图片加载失败"]);
    expect(container.querySelector("img")).toBeNull();
    expect((screen.getByRole("button", { name: "刷新" }) as HTMLButtonElement).disabled).toBe(false);
    rerender(<CaptchaPanel {...props} images={{ left: "data:c", right: "data:d", symbol: "-" }} stateText="图片加载中" />);
    expect(equation()).toEqual(["验证码左侧数字", "-", "验证码右侧数字", "="]);
  });

  it("passes the typed answer and offers refresh unless loading", () => {
    const { props } = panel({ error: "错误" });
    const answer = screen.getByLabelText("验证码答案") as HTMLInputElement;
    expect(answer.maxLength).toBe(4);
    fireEvent.change(answer, { target: { value: "12" } });
    expect(props.onChange).toHaveBeenCalledWith("12");
    expect(screen.getByText("错误").className).toBe("field-error");
    fireEvent.click(screen.getByRole("button", { name: "刷新" }));
    expect(props.onRefresh).toHaveBeenCalledTimes(1);
  });

  it("disables refresh while loading", () => {
    panel({ isLoading: true });
    expect((screen.getByRole("button", { name: "刷新" }) as HTMLButtonElement).disabled).toBe(true);
  });
});
