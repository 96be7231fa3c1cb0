// The live-chat controller with its frame element: the frame's side is played by dispatching
// its window messages; what the page posts to the frame is recorded.
import { act, render } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { AuthState } from "../core/authMarkers";
import type { Notice } from "../core/notice";
import { chatMessages } from "./chatFrame";
import { CustomerServiceFrame } from "./CustomerServiceFrame";
import { chatLoadingText, useCustomerService } from "./useCustomerService";

const frameUrl = "http://localhost:4711/chat-frame.html";
const frameOrigin = "http://localhost:4711";

function Chat(props: { authState: AuthState; notices: Notice[]; onLoginRequired: () => void; expose: (open: () => void) => void }) {
  const chat = useCustomerService({
    authState: props.authState,
    onLoginRequired: props.onLoginRequired,
    showNotice: (n) => props.notices.push(n),
  });
  props.expose(chat.handleOpenCustomerService);
  return chat.isCustomerServiceFrameMounted ? <CustomerServiceFrame {...chat.customerServiceFrameProps} frameUrl={frameUrl} /> : null;
}

function setup(authState: AuthState = "authenticated") {
  const notices: Notice[] = [];
  const onLoginRequired = vi.fn();
  let open = () => {};
  const view = render(<Chat authState={authState} notices={notices} onLoginRequired={onLoginRequired} expose={(fn) => (open = fn)} />);
  const posted: unknown[] = [];
  let spied: Window | null = null;
  const frame = () => view.container.querySelector("iframe");
  const shell = () => view.container.querySelector("section.customer-service-shell");
  const frameWindow = () => {
    const win = frame()!.contentWindow!;
    if (spied !== win) {
      spied = win;
      win.postMessage = ((message: unknown, origin: string) => posted.push([message, origin])) as Window["postMessage"];
    }
    return win;
  };
  const fromFrame = (type: string, source: unknown = frameWindow(), origin = frameOrigin) =>
    act(() => {
      window.dispatchEvent(new MessageEvent("message", { data: { type }, source: source as Window, origin }));
    });
  const press = () => {
    if (frame()) frameWindow();
    act(() => open());
    if (frame()) frameWindow();
  };
  const rerender = (state: AuthState) =>
    view.rerender(<Chat authState={state} notices={notices} onLoginRequired={onLoginRequired} expose={(fn) => (open = fn)} />);
  return {
    notices,
    onLoginRequired,
    posted,
    frame,
    shell,
    fromFrame,
    press,
    rerender,
    isHidden: () => shell()!.classList.contains("is-hidden"),
  };
}

const openRequest = [{ type: chatMessages.openRequest }, frameOrigin];

afterEach(() => vi.restoreAllMocks());

describe("live chat", () => {
  it("closed, the frame has no Tab stop and focus inside it goes back to 在线客服", () => {
    const opener = document.createElement("button");
    opener.className = "support-button";
    document.body.append(opener);
    try {
      const chat = setup();
      chat.press();
      expect(chat.shell()!.hasAttribute("inert")).toBe(true);
      chat.fromFrame(chatMessages.ready);
      chat.fromFrame(chatMessages.open);
      expect(chat.shell()!.hasAttribute("inert")).toBe(false);
      chat.frame()!.focus();
      expect(document.activeElement).toBe(chat.frame());
      chat.fromFrame(chatMessages.close);
      expect(chat.shell()!.hasAttribute("inert")).toBe(true);
      expect(document.activeElement).toBe(opener);
    } finally {
      opener.remove();
    }
  });

  it("shows the loading notice on the first press and opens by itself once the widget is ready", () => {
    const chat = setup();
    chat.press();
    expect(chat.notices).toEqual([{ tone: "info", text: chatLoadingText }]);
    expect(chat.frame()!.getAttribute("src")).toBe(frameUrl);
    expect(chat.frame()!.getAttribute("title")).toBe("在线客服");
    expect(chat.isHidden()).toBe(true);
    expect(chat.posted).toEqual([]);
    chat.fromFrame(chatMessages.ready);
    expect(chat.posted).toEqual([openRequest]);
    chat.fromFrame(chatMessages.open);
    expect(chat.isHidden()).toBe(false);
  });

  it("hides on close and reopens the same frame with one request per press", () => {
    const chat = setup();
    chat.press();
    chat.fromFrame(chatMessages.ready);
    chat.fromFrame(chatMessages.open);
    const frame = chat.frame();
    chat.fromFrame(chatMessages.close);
    expect(chat.isHidden()).toBe(true);
    chat.press();
    expect(chat.posted).toEqual([openRequest, openRequest]);
    expect(chat.notices).toHaveLength(1);
    chat.fromFrame(chatMessages.open);
    expect(chat.isHidden()).toBe(false);
    expect(chat.frame()).toBe(frame);
  });

  it("ignores the four messages from another window or another origin", () => {
    const chat = setup();
    chat.press();
    const other = document.createElement("iframe");
    document.body.appendChild(other);
    chat.fromFrame(chatMessages.ready, other.contentWindow);
    chat.fromFrame(chatMessages.ready, window);
    chat.fromFrame(chatMessages.ready, undefined, "http://127.0.0.1:4711");
    expect(chat.posted).toEqual([]);
    chat.fromFrame(chatMessages.ready);
    chat.fromFrame(chatMessages.open, other.contentWindow);
    chat.fromFrame(chatMessages.open, undefined, "null");
    expect(chat.isHidden()).toBe(true);
    other.remove();
  });

  it("with a widget that never becomes ready, each press only repeats the loading notice", () => {
    const chat = setup();
    chat.press();
    chat.press();
    chat.press();
    expect(chat.notices).toEqual(Array(3).fill({ tone: "info", text: chatLoadingText }));
    expect(chat.posted).toEqual([]);
    expect(chat.isHidden()).toBe(true);
  });

  it("removes the frame when the user is signed out; the next open loads it again", () => {
    const chat = setup();
    chat.press();
    chat.fromFrame(chatMessages.ready);
    chat.fromFrame(chatMessages.open);
    chat.rerender("loggingOut");
    expect(chat.frame()).toBeNull();
    chat.rerender("authenticated");
    expect(chat.frame()).toBeNull();
    chat.press();
    expect(chat.notices.at(-1)).toEqual({ tone: "info", text: chatLoadingText });
    expect(chat.isHidden()).toBe(true);
  });

  it("asks a guest to sign in first and opens after the sign-in without a second press", () => {
    const chat = setup("guest");
    chat.press();
    expect(chat.onLoginRequired).toHaveBeenCalledTimes(1);
    expect(chat.frame()).toBeNull();
    chat.rerender("authenticated");
    expect(chat.frame()).not.toBeNull();
    chat.fromFrame(chatMessages.ready);
    expect(chat.posted).toEqual([openRequest]);
  });
});
