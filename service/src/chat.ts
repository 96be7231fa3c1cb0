// Stand-in for the live-chat vendor: a widget script on its own loopback origin. Like the
// vendor's widget it adds #tidio-chat to the document, exposes window.tidioChatApi (on, show,
// hide, open, close), fires the document event "tidioChat-ready" and emits "open"/"close".
import { createServer, type Server } from "node:http";

/** The widget script; with `silentOpen` it opens without emitting its "open" event. */
function widgetScript(silentOpen = false): string {
  return widgetSource.replace("SILENT_OPEN", silentOpen ? "true" : "false");
}

const widgetSource = String.raw`(function () {
  if (window.tidioChatApi) return;
  var listeners = {};
  function emit(name) {
    (listeners[name] || []).slice().forEach(function (cb) { try { cb(); } catch (e) { console.error(e); } });
  }
  var style = document.createElement("style");
  style.textContent = "#tidio-chat{position:fixed;right:16px;bottom:16px;width:360px;height:520px;max-height:100%;display:none;" +
    "background:#fff;border-radius:12px;box-shadow:0 8px 30px rgba(0,0,0,.25);z-index:2147483000;overflow:hidden}#tidio-chat.tc-open{display:block}";
  var innerStyle = "html,body{height:100%;margin:0}body{display:flex;flex-direction:column;font:14px sans-serif}" +
    ".tc-head{background:#0566ff;color:#fff;padding:12px 14px;display:flex;justify-content:space-between;align-items:center}" +
    ".tc-close{background:none;border:0;color:#fff;font-size:20px;cursor:pointer}" +
    ".tc-log{flex:1;overflow:auto;padding:12px;background:#f5f7fb}" +
    ".tc-msg{margin:6px 0;padding:8px 10px;border-radius:10px;max-width:80%;word-break:break-word}" +
    ".tc-op{background:#fff;border:1px solid #e3e7ef}.tc-me{background:#0566ff;color:#fff;margin-left:auto}" +
    "form{display:flex;border-top:1px solid #e3e7ef}input{flex:1;border:0;padding:12px;font:inherit}" +
    "button[type=submit]{border:0;background:#0566ff;color:#fff;padding:0 16px;cursor:pointer}";
  document.head.appendChild(style);
  var root = document.createElement("div");
  root.id = "tidio-chat";
  root.setAttribute("role", "dialog");
  // Like the vendor's widget, the chat itself lives in an inner frame of the same origin.
  var inner = document.createElement("iframe");
  inner.id = "tidio-chat-iframe";
  inner.title = "在线客服";
  inner.style.cssText = "width:100%;height:100%;border:0;display:block";
  root.appendChild(inner);
  document.body.appendChild(root);
  var doc = inner.contentDocument;
  var innerSheet = doc.createElement("style");
  innerSheet.textContent = innerStyle;
  doc.head.appendChild(innerSheet);
  doc.body.innerHTML = '<div class="tc-head"><strong>在线客服</strong><button type="button" class="tc-close" aria-label="关闭">×</button></div>' +
    '<div class="tc-log" aria-live="polite"></div>' +
    '<form><input type="text" name="message" placeholder="输入消息…" autocomplete="off"><button type="submit">发送</button></form>';
  var log = doc.querySelector(".tc-log");
  function say(text, mine) {
    var p = doc.createElement("div");
    p.className = "tc-msg " + (mine ? "tc-me" : "tc-op");
    p.textContent = text;
    log.appendChild(p);
    log.scrollTop = log.scrollHeight;
  }
  say("您好！这里是 Zentiro 客服，请问有什么可以帮您？", false);
  doc.querySelector("form").addEventListener("submit", function (ev) {
    ev.preventDefault();
    var input = doc.querySelector("input");
    var text = input.value.trim();
    if (!text) return;
    input.value = "";
    say(text, true);
    setTimeout(function () { say("已收到您的消息，客服将尽快回复。如涉及订单，请提供订单号。", false); }, 800);
  });
  var visible = false, open = false;
  var api = {
    on: function (name, cb) { (listeners[name] = listeners[name] || []).push(cb); },
    show: function () { visible = true; root.style.visibility = "visible"; },
    hide: function () { visible = false; root.style.visibility = "hidden"; },
    open: function () {
      if (!visible) api.show();
      if (open) return;
      open = true;
      root.classList.add("tc-open");
      if (!SILENT_OPEN) emit("open");
    },
    close: function () {
      if (!open) return;
      open = false;
      root.classList.remove("tc-open");
      emit("close");
    },
    isOpen: function () { return open; }
  };
  doc.querySelector(".tc-close").addEventListener("click", function () { api.close(); });
  window.tidioChatApi = api;
  setTimeout(function () { document.dispatchEvent(new Event("tidioChat-ready")); }, 30);
})();
`;

const demoPage = `<!DOCTYPE html><html><head><meta charset="UTF-8"><title>chat widget</title></head><body>
<button id="open">open</button>
<script>document.addEventListener("tidioChat-ready",function(){document.getElementById("open").onclick=function(){tidioChatApi.open()}})</script>
<script async src="/widget.js"></script></body></html>`;

interface ChatModes {
  /** The widget script fails to load (the frame never hears "tidioChat-ready"). */
  scriptFails: boolean;
  /** The widget opens without emitting its "open" event. */
  silentOpen: boolean;
}

// Test mode adds POST /__test__/chat?script=fail|ok&openEvent=off|on (GET reads the modes).
export function createChatServer(testMode = false): Server {
  const modes: ChatModes = { scriptFails: false, silentOpen: false };
  return createServer((req, res) => {
    const url = new URL(req.url ?? "/", "http://chat.invalid");
    const path = url.pathname;
    if (testMode && path === "/__test__/chat") {
      const script = url.searchParams.get("script");
      const openEvent = url.searchParams.get("openEvent");
      if (req.method === "POST") {
        if (script === "fail" || script === "ok") modes.scriptFails = script === "fail";
        if (openEvent === "off" || openEvent === "on") modes.silentOpen = openEvent === "off";
      }
      res.writeHead(200, { "content-type": "application/json", "access-control-allow-origin": "*" });
      res.end(JSON.stringify(modes));
    } else if (path === "/widget.js") {
      if (modes.scriptFails) {
        res.writeHead(503, { "content-type": "text/plain" });
        res.end("widget unavailable");
        return;
      }
      res.writeHead(200, {
        "content-type": "application/javascript; charset=UTF-8",
        "cache-control": "no-cache",
        "access-control-allow-origin": "*",
      });
      res.end(widgetScript(modes.silentOpen));
    } else if (path === "/") {
      res.writeHead(200, { "content-type": "text/html; charset=UTF-8" });
      res.end(demoPage);
    } else {
      res.writeHead(404, { "content-type": "text/plain" });
      res.end("not found");
    }
  });
}
