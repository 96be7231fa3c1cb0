// The two scripts injected into the top frame at document start. The private world makes a
// MessageChannel and hands one port to the page's world once, in a synchronous handshake
// of DOM events that completes before the parser can create any frame; afterwards both
// sides talk only over the port, which no other frame can reach or overhear.
#include <nlohmann/json.hpp>

#include "shell/bridge_protocol.h"

namespace korvel::shell {

namespace {

// Whichever of the two scripts runs second completes the handshake: the page's world asks,
// the private world offers; an offer that nobody takes is repeated on the next ask.
constexpr const char* handshake_events = R"JS(
  const ASK = "korvel-bridge-ask";
  const OFFER = "korvel-bridge-offer";
)JS";

}  // namespace

std::string page_bridge_script() {
    return std::string(R"JS((() => {
  "use strict";
  if (window.top !== window || Object.prototype.hasOwnProperty.call(window, "__KORVEL_BRIDGE__")) return;)JS") +
           handshake_events + R"JS(
  const pending = new Map();
  const waiting = [];
  let port = null;
  const receive = (event) => {
    if (typeof event.data !== "string") return;
    let reply;
    try { reply = JSON.parse(event.data); } catch { return; }
    const entry = reply && typeof reply.id === "string" ? pending.get(reply.id) : undefined;
    if (!entry) return;
    pending.delete(reply.id);
    if (reply.ok) entry.resolve(reply.value); else entry.reject(reply.error);
  };
  const take = (event) => {
    if (port || !(event instanceof MessageEvent) || event.ports.length !== 1) return;
    event.preventDefault();
    event.stopImmediatePropagation();
    document.removeEventListener(OFFER, take, true);
    port = event.ports[0];
    port.onmessage = receive;
    for (const text of waiting.splice(0)) port.postMessage(text);
  };
  document.addEventListener(OFFER, take, true);
  document.dispatchEvent(new Event(ASK));
  // 128 random bits: no other script can name a pending call.
  const freshId = () => Array.from(crypto.getRandomValues(new Uint8Array(16)),
    (b) => b.toString(16).padStart(2, "0")).join("");
  const invoke = (cmd, args = {}, options = undefined) => new Promise((resolve, reject) => {
    void options;
    const id = freshId();
    let text;
    try { text = JSON.stringify({ id, cmd: String(cmd), args: args === undefined ? {} : args }); }
    catch (error) { reject(String(error)); return; }
    pending.set(id, { resolve, reject });
    if (port) port.postMessage(text); else waiting.push(text);
  });
  Object.defineProperty(window, "__KORVEL_BRIDGE__", { value: Object.freeze({ invoke }) });
  Object.defineProperty(window, "__KORVEL_HOST__", { value: true });
})();
)JS";
}

std::string private_bridge_script(std::string_view secret, std::string_view post_to_host) {
    return std::string(R"JS((() => {
  "use strict";
  if (window.top !== window) return;
  const secret = )JS") +
           nlohmann::json(std::string(secret)).dump() + ";\n  const toHost = " + std::string(post_to_host) + ";" +
           handshake_events + R"JS(
  const post = (message) => toHost(JSON.stringify(Object.assign({ secret }, message)));
  const channel = new MessageChannel();
  channel.port1.onmessage = (event) => {
    if (typeof event.data === "string") post({ kind: "call", call: event.data });
  };
  window.__korvelReply = (text) => channel.port1.postMessage(text);
  const offer = () => {
    const taken = !document.dispatchEvent(new MessageEvent(OFFER, { cancelable: true, ports: [channel.port2] }));
    if (taken) document.removeEventListener(ASK, offer, true);
    return taken;
  };
  if (!offer()) document.addEventListener(ASK, offer, true);
  // Links with target "_blank", or clicked with Ctrl or Shift, leave for the system's handler;
  // only a real click counts, never one a script dispatched.
  window.addEventListener("click", (event) => {
    if (!event.isTrusted || event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    const anchor = event.target instanceof Element ? event.target.closest("a[href]") : null;
    if (!anchor) return;
    if (anchor.getAttribute("target") !== "_blank" && !event.ctrlKey && !event.shiftKey) return;
    let url;
    try { url = new URL(anchor.getAttribute("href"), document.baseURI); } catch { return; }
    if (!["http:", "https:", "mailto:", "tel:"].includes(url.protocol)) return;
    event.preventDefault();
    post({ kind: "open", url: url.href });
  });
})();
)JS";
}

}  // namespace korvel::shell
