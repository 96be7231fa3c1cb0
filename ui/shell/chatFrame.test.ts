import { JSDOM } from "jsdom";
import { afterEach, describe, expect, it, vi } from "vitest";
import { buildChatFrameDocument, buildChatFrameScript, chatMessages, originOf } from "./chatFrame";

afterEach(() => vi.useRealTimers());

describe("originOf", () => {
  it.each([
    ["korvel://chat/chat-frame.html", "korvel://chat"],
    ["http://LOCALHOST:4711/chat-frame.html?x#y", "http://localhost:4711"],
    ["https://u:p@evil.example/", ""],
    ["chat-frame.html", ""],
  ])("%s → %s", (url, origin) => expect(originOf(url)).toBe(origin));
});

describe("the chat frame document", () => {
  it("fills the frame, stretches the widget and loads only its own script file", () => {
    const doc = new JSDOM(buildChatFrameDocument()).window.document;
    expect(doc.querySelector("meta[charset]")?.getAttribute("charset")).toBe("UTF-8");
    expect(doc.querySelector('meta[name="viewport"]')?.getAttribute("content")).toBe(
      "width=device-width, initial-scale=1, viewport-fit=cover",
    );
    const css = doc.querySelector("style")!.textContent!;
    expect(css).toMatch(/html,body\{width:100%;height:100%;margin:0;overflow:hidden;background:#fff\}/);
    expect(css).toContain(
      "#tidio-chat,#tidio-chat iframe,iframe#tidio-chat-iframe{inset:0!important;width:100%!important;height:100%!important;max-height:100%!important}",
    );
    const scripts = [...doc.querySelectorAll("script")];
    expect(scripts.map((s) => [s.getAttribute("src"), s.textContent])).toEqual([["chat-frame.js", ""]]);
    expect(scripts[0]!.parentElement!.tagName).toBe("BODY");
  });
});

interface FakeApi {
  on?: (name: string, cb: () => void) => void;
  show?: () => void;
  open?: () => void;
}

// The frame script in a document of its own; the parent is the window itself, whose
// postMessage is replaced to record what the frame posts.
function runFrame() {
  vi.useFakeTimers();
  const dom = new JSDOM("<!DOCTYPE html><html><body></body></html>", { runScripts: "outside-only" });
  const win = dom.window as unknown as Window & {
    eval(code: string): unknown;
    tidioChatApi?: FakeApi;
    MessageEvent: typeof MessageEvent;
    Event: typeof Event;
  };
  const posted: [{ type: string }, string][] = [];
  win.postMessage = ((message: { type: string }, origin: string) => posted.push([message, origin])) as Window["postMessage"];
  win.eval(buildChatFrameScript("http://127.0.0.1:8444/widget.js"));
  const listeners: Record<string, () => void> = {};
  const calls: string[] = [];
  const api: FakeApi = {
    on: (name, cb) => (listeners[name] = cb),
    show: () => calls.push("show"),
    open: () => calls.push("open"),
  };
  const request = (source: unknown) =>
    win.dispatchEvent(new win.MessageEvent("message", { data: { type: chatMessages.openRequest }, source: source as Window }));
  return { win, posted, listeners, calls, api, request, ready: () => win.document.dispatchEvent(new win.Event("tidioChat-ready")) };
}

describe("the chat frame script", () => {
  it("loads the widget asynchronously and reports ready with open and close subscribed", () => {
    const frame = runFrame();
    const widget = frame.win.document.body.querySelector("script")!;
    expect([widget.src, widget.async]).toEqual(["http://127.0.0.1:8444/widget.js", true]);
    frame.request(frame.win);
    expect(frame.calls).toEqual([]);
    frame.win.tidioChatApi = frame.api;
    frame.ready();
    expect(frame.posted).toEqual([[{ type: chatMessages.ready }, "*"]]);
    frame.listeners.close!();
    expect(frame.posted.at(-1)).toEqual([{ type: chatMessages.close }, "*"]);
  });

  it("opens on its parent's request only, and reports open at the latest 1.2 s later", () => {
    const frame = runFrame();
    frame.win.tidioChatApi = frame.api;
    frame.ready();
    frame.request(new JSDOM("").window);
    expect(frame.calls).toEqual([]);

    frame.request(frame.win);
    expect(frame.calls).toEqual(["show", "open"]);
    vi.advanceTimersByTime(1199);
    expect(frame.posted).toHaveLength(1);
    vi.advanceTimersByTime(1);
    expect(frame.posted.at(-1)).toEqual([{ type: chatMessages.open }, "*"]);

    // A widget that confirms in time is not reported twice.
    frame.request(frame.win);
    frame.listeners.open!();
    vi.advanceTimersByTime(1200);
    expect(frame.posted.filter(([m]) => m.type === chatMessages.open)).toHaveLength(2);
  });

  it("stays silent without the widget's interface", () => {
    const frame = runFrame();
    frame.ready();
    frame.request(frame.win);
    vi.advanceTimersByTime(5000);
    expect(frame.posted).toEqual([]);
  });
});
