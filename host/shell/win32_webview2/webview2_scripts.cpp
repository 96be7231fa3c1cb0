#include "win32_webview2/webview2_scripts.h"

#include <nlohmann/json.hpp>

#include "shell/bridge_protocol.h"

namespace korvel::shell::win32 {

std::string document_start_script(std::string_view secret, std::string_view app_origin) {
    const std::string origin = nlohmann::json(std::string(app_origin)).dump();
    const std::string secret_literal = nlohmann::json(std::string(secret)).dump();
    // Only the app's own top document gets a bridge: frames and other origins get nothing. The
    // engine's postMessage and addEventListener are taken before any page script can replace
    // them; replies arrive as web messages (strings) and go to the pending call by its id.
    return std::string(R"JS((() => {
  "use strict";
  if (window.top !== window || location.origin !== )JS") +
           origin + R"JS( || !window.chrome || !window.chrome.webview) return;
  const webview = window.chrome.webview;
  const send = webview.postMessage.bind(webview);
  const listen = webview.addEventListener.bind(webview);
)JS" + page_bridge_script() +
           private_bridge_script(secret, "send") + R"JS(
  const reply = window.__korvelReply;
  delete window.__korvelReply;
  listen("message", (event) => { if (typeof event.data === "string") reply(event.data); });
  // Order status notifications become the host's notification-area balloon; the engine shows
  // none itself, so the page sees a granted permission.
  const notify = (title, body) =>
    send(JSON.stringify({ secret: )JS" +
           secret_literal + R"JS(, kind: "notify", title: String(title), body: String(body) }));
  class HostNotification extends EventTarget {
    static get permission() { return "granted"; }
    static requestPermission(done) {
      if (typeof done === "function") done("granted");
      return Promise.resolve("granted");
    }
    constructor(title, options = {}) {
      super();
      this.title = String(title);
      this.body = options && options.body !== undefined ? String(options.body) : "";
      this.tag = options && options.tag !== undefined ? String(options.tag) : "";
      this.onclick = null;
      this.onclose = null;
      this.onerror = null;
      this.onshow = null;
      notify(this.title, this.body);
    }
    close() {}
  }
  Object.defineProperty(window, "Notification", { value: HostNotification, configurable: true, writable: true });
})();
)JS";
}

}  // namespace korvel::shell::win32
