// The live-chat frame over the application. Its document comes from an origin of its own, so
// the widget inside cannot reach this page; only the four window messages cross, and only
// from that frame's window and origin.
import { useEffect, useRef } from "react";
import { serviceSettings } from "../core/settings";
import { chatMessages, originOf } from "./chatFrame";

export interface CustomerServiceFrameProps {
  isVisible: boolean;
  openRequestKey: number;
  onClose: () => void;
  onOpen: () => void;
  onReady: () => void;
  /** The frame document's address; the build's setting by default. */
  frameUrl?: string;
}

export function CustomerServiceFrame(props: CustomerServiceFrameProps) {
  const frameRef = useRef<HTMLIFrameElement>(null);
  const frameUrl = props.frameUrl ?? serviceSettings.chatFrameUrl;
  const frameOrigin = originOf(frameUrl);
  const handlersRef = useRef(props);
  handlersRef.current = props;

  useEffect(() => {
    const onMessage = (event: MessageEvent) => {
      const frameWindow = frameRef.current?.contentWindow;
      if (!frameWindow || event.source !== frameWindow || event.origin !== frameOrigin) return;
      const type = (event.data as { type?: unknown } | null)?.type;
      const handlers = handlersRef.current;
      if (type === chatMessages.ready) handlers.onReady();
      else if (type === chatMessages.open) handlers.onOpen();
      else if (type === chatMessages.close) handlers.onClose();
    };
    window.addEventListener("message", onMessage);
    return () => window.removeEventListener("message", onMessage);
  }, [frameOrigin]);

  // Closed, the frame keeps its widget but no Tab stop; focus that was inside it goes back to
  // the "在线客服" button that opens it.
  const sectionRef = useRef<HTMLElement>(null);
  const wasVisibleRef = useRef(props.isVisible);
  useEffect(() => {
    const closed = wasVisibleRef.current && !props.isVisible;
    wasVisibleRef.current = props.isVisible;
    if (!closed) return;
    const active = document.activeElement;
    if (active !== null && active !== document.body && !sectionRef.current?.contains(active)) return;
    document.querySelector<HTMLButtonElement>(".support-button:not(:disabled)")?.focus();
  }, [props.isVisible]);

  useEffect(() => {
    if (props.openRequestKey === 0 || frameOrigin === "") return;
    frameRef.current?.contentWindow?.postMessage({ type: chatMessages.openRequest }, frameOrigin);
  }, [props.openRequestKey, frameOrigin]);

  return (
    <section
      ref={sectionRef}
      className={props.isVisible ? "customer-service-shell" : "customer-service-shell is-hidden"}
      aria-label="在线客服"
      inert={!props.isVisible}
    >
      <iframe
        ref={frameRef}
        className="customer-service-frame"
        title="在线客服"
        src={frameUrl}
        // Its own origin still may not navigate the window or open dialogs over it.
        sandbox="allow-scripts allow-same-origin allow-forms allow-popups"
      />
    </section>
  );
}
