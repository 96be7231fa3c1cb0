// The live-chat frame: its document and script (served from an origin of their own, never the
// page's), the four window messages, and where the frame lives.
export const chatMessages = {
  openRequest: "zentiro:tidio-open-request",
  ready: "zentiro:tidio-ready",
  open: "zentiro:tidio-open",
  close: "zentiro:tidio-close",
} as const;

/** The widget may take this long to confirm an open before the frame is shown anyway. */
const chatOpenFallbackMs = 1200;

export const chatFrameScriptName = "chat-frame.js";

/** scheme://host[:port] of an absolute URL, as a browser writes a tuple origin; "" when there is none. */
export function originOf(url: string): string {
  const match = /^([a-z][a-z0-9+.-]*):\/\/([^/?#]*)/i.exec(url);
  if (!match || match[2] === "" || match[2]!.includes("@")) return "";
  return `${match[1]!.toLowerCase()}://${match[2]!.toLowerCase()}`;
}

/** The frame document: full-size body, the widget's panel stretched over it, the bootstrap script. */
export function buildChatFrameDocument(scriptName = chatFrameScriptName): string {
  const fill = "inset:0!important;width:100%!important;height:100%!important;max-height:100%!important";
  return `<!DOCTYPE html>
<html>
<head>
<meta charset="UTF-8">
<meta name="viewport" content="width=device-width, initial-scale=1, viewport-fit=cover">
<title>在线客服</title>
<style>
html,body{width:100%;height:100%;margin:0;overflow:hidden;background:#fff}
#tidio-chat,#tidio-chat iframe,iframe#tidio-chat-iframe{${fill}}
</style>
</head>
<body>
<script src="${scriptName}"></script>
</body>
</html>
`;
}

/** The frame's script: answers open requests from its parent, reports ready/open/close, loads the widget. */
export function buildChatFrameScript(widgetUrl: string): string {
  return `(function () {
  "use strict";
  var chatApi = null;
  var hasReportedOpen = false;
  function post(type) {
    window.parent.postMessage({ type: type }, "*");
  }
  function openChat() {
    if (!chatApi) return;
    hasReportedOpen = false;
    if (typeof chatApi.show === "function") chatApi.show();
    if (typeof chatApi.open === "function") chatApi.open();
    setTimeout(function () {
      if (!hasReportedOpen) post(${JSON.stringify(chatMessages.open)});
    }, ${chatOpenFallbackMs});
  }
  window.addEventListener("message", function (event) {
    if (event.source !== window.parent) return;
    var data = event.data;
    if (data && data.type === ${JSON.stringify(chatMessages.openRequest)}) openChat();
  });
  document.addEventListener("tidioChat-ready", function () {
    var api = window.tidioChatApi;
    if (!api) return;
    chatApi = api;
    if (typeof api.on === "function") {
      api.on("open", function () {
        hasReportedOpen = true;
        post(${JSON.stringify(chatMessages.open)});
      });
      api.on("close", function () {
        post(${JSON.stringify(chatMessages.close)});
      });
    }
    post(${JSON.stringify(chatMessages.ready)});
  });
  var widget = document.createElement("script");
  widget.async = true;
  widget.src = ${JSON.stringify(widgetUrl)};
  document.body.appendChild(widget);
})();
`;
}
