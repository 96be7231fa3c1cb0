import { fireEvent, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { useRef, useState } from "react";
import { describe, expect, it, vi } from "vitest";
import { useModalDialog } from "./useModalDialog";

function Layer({ onClose }: { onClose: () => void }) {
  const layerRef = useRef<HTMLDivElement>(null);
  const searchRef = useRef<HTMLInputElement>(null);
  useModalDialog(layerRef, onClose, searchRef);
  return (
    <div ref={layerRef} role="dialog" aria-label="层">
      <button type="button">收起</button>
      <input ref={searchRef} aria-label="搜索" />
      <button type="button" disabled>
        停用
      </button>
      <button type="button">最后</button>
    </div>
  );
}

function Page({ onClose = vi.fn() }: { onClose?: () => void }) {
  const [open, setOpen] = useState(false);
  const close = () => {
    onClose();
    setOpen(false);
  };
  return (
    <main>
      <header>
        <button type="button">顶部</button>
      </header>
      <section>
        <button type="button" onClick={() => setOpen(true)}>
          打开
        </button>
        <div>{open && <Layer onClose={close} />}</div>
      </section>
      <nav>
        <button type="button">导航</button>
      </nav>
    </main>
  );
}

describe("a modal layer", () => {
  it("takes focus, makes the rest inert, keeps Tab inside and gives everything back on Escape", async () => {
    const user = userEvent.setup();
    const onClose = vi.fn();
    render(<Page onClose={onClose} />);
    const opener = screen.getByRole("button", { name: "打开" });
    await user.click(opener);

    expect(document.activeElement).toBe(screen.getByLabelText("搜索"));
    const inert = (element: Element) => element.hasAttribute("inert");
    expect(inert(screen.getByText("顶部").closest("header")!)).toBe(true);
    expect(inert(screen.getByText("导航").closest("nav")!)).toBe(true);
    expect(inert(opener)).toBe(true);
    expect(screen.getByRole("dialog").closest("[inert]")).toBeNull();

    // Forward from the last control wraps to the first; the disabled one is skipped.
    await user.tab();
    expect(document.activeElement).toBe(screen.getByText("最后"));
    await user.tab();
    expect(document.activeElement).toBe(screen.getByText("收起"));
    await user.tab({ shift: true });
    expect(document.activeElement).toBe(screen.getByText("最后"));

    fireEvent.keyDown(document.activeElement!, { key: "Escape" });
    expect(onClose).toHaveBeenCalledTimes(1);
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(document.activeElement).toBe(opener);
    expect(document.querySelectorAll("[inert]")).toHaveLength(0);
  });

  it("leaves an element that was inert before it opened inert after it closes", async () => {
    const user = userEvent.setup();
    render(<Page />);
    const nav = screen.getByText("导航").closest("nav")!;
    nav.setAttribute("inert", "");
    await user.click(screen.getByRole("button", { name: "打开" }));
    await user.keyboard("{Escape}");
    expect(nav.hasAttribute("inert")).toBe(true);
    expect(screen.getByText("顶部").closest("header")!.hasAttribute("inert")).toBe(false);
  });
});
