import { act, fireEvent, render, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { deferred, installFakeBridge } from "../testing/fakeBridge";
import type { FakeBridge } from "../testing/fakeBridge";
import { RemoteImage } from "./RemoteImage";

let bridge: FakeBridge | undefined;
afterEach(() => {
  bridge?.uninstall();
  bridge = undefined;
});

const asset = (dataUrl: string, ok = true, status = 200) => ({ status, ok, finalUrl: "", contentType: "image/png", dataUrl });
const sources = (container: HTMLElement) => [...container.querySelectorAll("img")].map((img) => img.getAttribute("src"));

describe("RemoteImage", () => {
  it("shares one host call between images with the same source", async () => {
    bridge = installFakeBridge(() => asset("data:image/png;base64,ONE"));
    const url = "https://exchange.localhost:8443/shared.png";
    const { container } = render(
      <>
        <RemoteImage src={url} alt="a" />
        <RemoteImage src={url} alt="b" />
      </>,
    );
    expect(container.querySelector("img")).toBeNull();
    await waitFor(() => expect(sources(container)).toEqual(["data:image/png;base64,ONE", "data:image/png;base64,ONE"]));
    expect(bridge.calls).toEqual([{ cmd: "fetch_remote_asset", args: { url } }]);
  });

  it("falls back to the given URL after a failed fetch, and the next image tries again", async () => {
    let calls = 0;
    bridge = installFakeBridge(() => (++calls === 1 ? asset("", false, 404) : asset("data:image/png;base64,TWO")));
    const url = "https://exchange.localhost:8443/retry.png";
    const first = render(<RemoteImage src={url} alt="a" />);
    await waitFor(() => expect(sources(first.container)).toEqual([url]));
    const second = render(<RemoteImage src={url} alt="b" />);
    await waitFor(() => expect(sources(second.container)).toEqual(["data:image/png;base64,TWO"]));
    expect(calls).toBe(2);
  });

  it("switches from an unrenderable data URL to the given URL, then reports the next error", async () => {
    bridge = installFakeBridge(() => asset("data:image/png;base64,BAD"));
    const url = "https://exchange.localhost:8443/broken.png";
    const onError = vi.fn();
    const { container } = render(<RemoteImage src={url} alt="a" onError={onError} />);
    await waitFor(() => expect(sources(container)).toEqual(["data:image/png;base64,BAD"]));
    fireEvent.error(container.querySelector("img")!);
    expect(sources(container)).toEqual([url]);
    expect(onError).not.toHaveBeenCalled();
    fireEvent.error(container.querySelector("img")!);
    expect(onError).toHaveBeenCalledTimes(1);
  });

  it("drops a result that arrives after the source changed", async () => {
    const slow = deferred<unknown>();
    bridge = installFakeBridge((_cmd, args) =>
      String(args.url).endsWith("slow.png") ? slow.promise : asset("data:image/png;base64,FAST"),
    );
    const view = render(<RemoteImage src="https://exchange.localhost:8443/slow.png" alt="a" />);
    view.rerender(<RemoteImage src="https://exchange.localhost:8443/fast.png" alt="a" />);
    await waitFor(() => expect(sources(view.container)).toEqual(["data:image/png;base64,FAST"]));
    await act(async () => slow.resolve(asset("data:image/png;base64,SLOW")));
    expect(sources(view.container)).toEqual(["data:image/png;base64,FAST"]);
  });

  it.each([
    ["a data URL", "data:image/png;base64,AA", ["data:image/png;base64,AA"]],
    ["a blob URL", "blob:abc", ["blob:abc"]],
    ["an empty source", "", []],
  ])("shows %s without a host call", (_name, src, expected) => {
    bridge = installFakeBridge(() => asset("data:x"));
    const { container } = render(<RemoteImage src={src} alt="a" />);
    expect(sources(container)).toEqual(expected);
    expect(bridge.calls).toEqual([]);
  });

  it("shows the URL directly without the host", () => {
    const { container } = render(<RemoteImage src="https://exchange.localhost:8443/a.png" alt="a" />);
    expect(sources(container)).toEqual(["https://exchange.localhost:8443/a.png"]);
  });
});
