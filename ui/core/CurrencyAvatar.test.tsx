import { fireEvent, render } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { CurrencyAvatar } from "./CurrencyAvatar";

describe("CurrencyAvatar", () => {
  it.each<[string, Parameters<typeof CurrencyAvatar>[0], string, string]>([
    ["icon shown as image", { asset: { code: "USDT", iconUrl: "https://x.test/t.png" } }, "img.currency-avatar", ""],
    ["large icon", { asset: { code: "USDT", iconUrl: "https://x.test/t.png" }, large: true }, "img.currency-avatar.large", ""],
    ["no icon: two letters", { asset: { code: "USDT" } }, "span.currency-fallback", "US"],
    ["no icon: one letter", { asset: { code: "CNY" }, fallbackLength: 1 }, "span.currency-fallback", "C"],
  ])("%s", (_name, props, selector, text) => {
    const { container } = render(<CurrencyAvatar {...props} />);
    const element = container.querySelector(selector);
    expect(element).not.toBeNull();
    expect(element!.textContent).toBe(text);
  });

  it("shows the letters when the icon cannot be loaded", () => {
    const { container } = render(<CurrencyAvatar asset={{ code: "BTC", iconUrl: "https://x.test/b.png" }} />);
    fireEvent.error(container.querySelector("img")!);
    expect(container.querySelector(".currency-fallback")?.textContent).toBe("BT");
  });
});
