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
/** The page's Chinese faces for the frame, served beside its document on the chat origin. */
export const chatFrameFontsName = "chat-frame-fonts.css";

/**
 * The page's Chinese faces for the chat: the full face first, so a message draws in one weight
 * (the page's subset is a static 500 that only holds some of a vendor's characters), the subset
 * after it.
 */
export const chatFaceFamilies = ["Noto Sans SC Variable", "Korvel Han"] as const;
const chatFaceStack = chatFaceFamilies.map((family) => `"${family}"`).join(", ");

/** scheme://host[:port] of an absolute URL, as a browser writes a tuple origin; "" when there is none. */
export function originOf(url: string): string {
  const match = /^([a-z][a-z0-9+.-]*):\/\/([^/?#]*)/i.exec(url);
  if (!match || match[2] === "" || match[2]!.includes("@")) return "";
  return `${match[1]!.toLowerCase()}://${match[2]!.toLowerCase()}`;
}

/** The frame document: full-size body in the page's Chinese faces, the widget's panel stretched over it, the bootstrap script. */
export function buildChatFrameDocument(scriptName = chatFrameScriptName): string {
  const fill = "inset:0!important;width:100%!important;height:100%!important;max-height:100%!important";
  return `<!DOCTYPE html>
<html>
<head>
<meta charset="UTF-8">
<meta name="viewport" content="width=device-width, initial-scale=1, viewport-fit=cover">
<title>在线客服</title>
<link rel="stylesheet" href="${chatFrameFontsName}">
<style>
html,body{width:100%;height:100%;margin:0;overflow:hidden;background:#fff;font-family:sans-serif,${chatFaceStack}}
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
  // The widget draws its chat in frames of this origin that the frame's styles do not reach:
  // each such document links the page's faces, and every element of a new subtree keeps the
  // family it computes with those faces appended as the last fallback, so the vendor's own
  // faces still draw what they hold and Chinese draws in ours where the system has none.
  var faceStack = ${JSON.stringify(chatFaceStack)};
  var ownFace = ${JSON.stringify(chatFaceFamilies[0])};
  var watched = new WeakSet();
  var hooked = new WeakSet();
  function linkFaces(doc) {
    if (doc === document || doc.querySelector("link[data-korvel-faces]")) return;
    var link = doc.createElement("link");
    link.rel = "stylesheet";
    link.href = new URL(${JSON.stringify(chatFrameFontsName)}, location.href).href;
    link.setAttribute("data-korvel-faces", "");
    (doc.head || doc.documentElement).appendChild(link);
  }
  function addFace(node) {
    var doc = node.ownerDocument;
    var body = doc.body;
    var root = node.contains(body) ? body : node;
    if (!body || !body.contains(root)) return;
    var view = doc.defaultView;
    var elements = [root].concat(Array.prototype.slice.call(root.querySelectorAll("*")));
    for (var i = 0; i < elements.length; i++) {
      var element = elements[i];
      if (!element.style) continue;
      var family = view.getComputedStyle(element).fontFamily;
      if (family && family.indexOf(ownFace) < 0) element.style.fontFamily = family + ", " + faceStack;
    }
  }
  function hookFrames(node) {
    var frames = node.tagName === "IFRAME" ? [node] : node.querySelectorAll("iframe");
    for (var i = 0; i < frames.length; i++) {
      var frame = frames[i];
      if (hooked.has(frame)) continue;
      hooked.add(frame);
      frame.addEventListener("load", watchFrame.bind(null, frame));
      watchFrame(frame);
    }
  }
  function watchFrame(frame) {
    var doc = null;
    try {
      doc = frame.contentDocument;
    } catch (error) {
      doc = null;
    }
    // Null for a document of another origin: that one is the vendor's alone.
    if (doc && doc.defaultView) watch(doc);
  }
  function watch(doc) {
    linkFaces(doc);
    if (watched.has(doc)) return;
    watched.add(doc);
    if (doc.body) {
      addFace(doc.body);
      hookFrames(doc.body);
    }
    new doc.defaultView.MutationObserver(function (records) {
      linkFaces(doc);
      for (var i = 0; i < records.length; i++) {
        var added = records[i].addedNodes;
        for (var j = 0; j < added.length; j++) {
          if (added[j].nodeType !== 1 || !added[j].isConnected) continue;
          addFace(added[j]);
          hookFrames(added[j]);
        }
      }
    }).observe(doc, { childList: true, subtree: true });
  }
  watch(document);
  var widget = document.createElement("script");
  widget.async = true;
  widget.src = ${JSON.stringify(widgetUrl)};
  document.body.appendChild(widget);
})();
`;
}
