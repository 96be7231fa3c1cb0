import { JSDOM } from "jsdom";
import { afterEach, describe, expect, it, vi } from "vitest";
import { buildChatFrameDocument, buildChatFrameScript, chatFrameFontsName, chatMessages, originOf } from "./chatFrame";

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
  it("fills the frame in the page's Chinese faces, stretches the widget and loads only its own files", () => {
    const doc = new JSDOM(buildChatFrameDocument()).window.document;
    expect(doc.querySelector("meta[charset]")?.getAttribute("charset")).toBe("UTF-8");
    expect(doc.querySelector('meta[name="viewport"]')?.getAttribute("content")).toBe(
      "width=device-width, initial-scale=1, viewport-fit=cover",
    );
    const css = doc.querySelector("style")!.textContent!;
    expect(css).toContain(
      'html,body{width:100%;height:100%;margin:0;overflow:hidden;background:#fff;font-family:sans-serif,"Noto Sans SC Variable", "Korvel Han"}',
    );
    const sheets = [...doc.querySelectorAll('link[rel="stylesheet"]')].map((link) => link.getAttribute("href"));
    expect(sheets).toEqual([chatFrameFontsName]);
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

describe("the page's faces in the widget's own frames", () => {
  const faces = '"Noto Sans SC Variable", "Korvel Han"';
  const settle = () => new Promise((done) => setTimeout(done, 0));

  function frameDocument() {
    const dom = new JSDOM("<!DOCTYPE html><html><head></head><body></body></html>", {
      url: "http://chat.localhost/chat-frame.html",
      runScripts: "outside-only",
    });
    const win = dom.window as unknown as Window & { eval(code: string): unknown; DOMException: typeof DOMException };
    win.eval(buildChatFrameScript("http://127.0.0.1:8444/widget.js"));
    return win;
  }

  it("links the faces into a same-origin inner document and appends them to the families its elements set", async () => {
    const win = frameDocument();
    const inner = win.document.createElement("iframe");
    inner.id = "tidio-chat-iframe";
    win.document.body.appendChild(inner);
    const doc = inner.contentDocument!;
    doc.body.innerHTML =
      '<div class="tc-head" style="font-family: Widget Sans"><strong>在线客服</strong></div>' +
      '<i class="icon" style="font-family: icons, &quot;Noto Sans SC Variable&quot;">x</i>';
    await settle();

    const links = [...doc.querySelectorAll("link")].map((link) => [link.rel, link.href, link.parentElement?.tagName]);
    expect(links).toEqual([["stylesheet", "http://chat.localhost/chat-frame-fonts.css", "HEAD"]]);
    const family = (selector: string) => doc.querySelector<HTMLElement>(selector)!.style.fontFamily;
    expect(family(".tc-head")).toBe(`"Widget Sans", ${faces}`);
    // Already holding the face: the vendor's own list is left as it is.
    expect(family(".icon")).toBe('icons, "Noto Sans SC Variable"');
    // An element that only inherits keeps inheriting.
    expect(family("strong")).toBe("");

    // A message added later is a new subtree of its own.
    const message = doc.createElement("p");
    message.style.fontFamily = "monospace";
    doc.querySelector(".tc-head")!.after(message);
    await settle();
    expect(message.style.fontFamily).toBe(`monospace, ${faces}`);
    expect(doc.querySelectorAll("link")).toHaveLength(1);
  });

  it("passes over frames of another origin and still dresses the same-origin ones after them", async () => {
    const win = frameDocument();
    const foreign = win.document.createElement("iframe");
    Object.defineProperty(foreign, "contentDocument", {
      get: () => {
        throw new win.DOMException("Blocked a frame", "SecurityError");
      },
    });
    const closed = win.document.createElement("iframe");
    Object.defineProperty(closed, "contentDocument", { get: () => null });
    const holder = win.document.createElement("div");
    const inner = win.document.createElement("iframe");
    holder.append(foreign, closed, inner);
    win.document.body.appendChild(holder);
    inner.contentDocument!.body.innerHTML = '<p style="font-family: Vendor">您好</p>';
    await settle();
    expect(inner.contentDocument!.querySelector("p")!.style.fontFamily).toBe(`Vendor, ${faces}`);
    expect(inner.contentDocument!.querySelectorAll('link[rel="stylesheet"]')).toHaveLength(1);
  });
});
