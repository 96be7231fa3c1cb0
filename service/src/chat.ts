// Stand-in for the live-chat vendor: a widget script on its own loopback origin. Like the
// vendor's widget it adds #tidio-chat to the document, exposes window.tidioChatApi (on, show,
// hide, open, close), fires the document event "tidioChat-ready" and emits "open"/"close".
import { createServer, type Server } from "node:http";

export const widgetScript = String.raw`(function () {
  if (window.tidioChatApi) return;
  var listeners = {};
  function emit(name) {
    (listeners[name] || []).slice().forEach(function (cb) { try { cb(); } catch (e) { console.error(e); } });
  }
  var style = document.createElement("style");
  style.textContent = "#tidio-chat{position:fixed;right:16px;bottom:16px;width:360px;height:520px;max-height:100%;display:none;" +
    "flex-direction:column;background:#fff;border-radius:12px;box-shadow:0 8px 30px rgba(0,0,0,.25);font:14px sans-serif;z-index:2147483000;overflow:hidden}" +
    "#tidio-chat.tc-open{display:flex}#tidio-chat .tc-head{background:#0566ff;color:#fff;padding:12px 14px;display:flex;justify-content:space-between;align-items:center}" +
    "#tidio-chat .tc-close{background:none;border:0;color:#fff;font-size:20px;cursor:pointer}" +
    "#tidio-chat .tc-log{flex:1;overflow:auto;padding:12px;background:#f5f7fb}" +
    "#tidio-chat .tc-msg{margin:6px 0;padding:8px 10px;border-radius:10px;max-width:80%;word-break:break-word}" +
    "#tidio-chat .tc-op{background:#fff;border:1px solid #e3e7ef}#tidio-chat .tc-me{background:#0566ff;color:#fff;margin-left:auto}" +
    "#tidio-chat form{display:flex;border-top:1px solid #e3e7ef}#tidio-chat input{flex:1;border:0;padding:12px;font:inherit}" +
    "#tidio-chat button[type=submit]{border:0;background:#0566ff;color:#fff;padding:0 16px;cursor:pointer}";
  document.head.appendChild(style);
  var root = document.createElement("div");
  root.id = "tidio-chat";
  root.setAttribute("role", "dialog");
  root.innerHTML = '<div class="tc-head"><strong>在线客服</strong><button type="button" class="tc-close" aria-label="关闭">×</button></div>' +
    '<div class="tc-log" aria-live="polite"></div>' +
    '<form><input type="text" name="message" placeholder="输入消息…" autocomplete="off"><button type="submit">发送</button></form>';
  document.body.appendChild(root);
  var log = root.querySelector(".tc-log");
  function say(text, mine) {
    var p = document.createElement("div");
    p.className = "tc-msg " + (mine ? "tc-me" : "tc-op");
    p.textContent = text;
    log.appendChild(p);
    log.scrollTop = log.scrollHeight;
  }
  say("您好！这里是 Zentiro 客服，请问有什么可以帮您？", false);
  root.querySelector("form").addEventListener("submit", function (ev) {
    ev.preventDefault();
    var input = root.querySelector("input");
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
      emit("open");
    },
    close: function () {
      if (!open) return;
      open = false;
      root.classList.remove("tc-open");
      emit("close");
    },
    isOpen: function () { return open; }
  };
  root.querySelector(".tc-close").addEventListener("click", function () { api.close(); });
  window.tidioChatApi = api;
  setTimeout(function () { document.dispatchEvent(new Event("tidioChat-ready")); }, 30);
})();
`;

const demoPage = `<!DOCTYPE html><html><head><meta charset="UTF-8"><title>chat widget</title></head><body>
<button id="open">open</button>
<script>document.addEventListener("tidioChat-ready",function(){document.getElementById("open").onclick=function(){tidioChatApi.open()}})</script>
<script async src="/widget.js"></script></body></html>`;

export function createChatServer(): Server {
  return createServer((req, res) => {
    const path = new URL(req.url ?? "/", "http://chat.invalid").pathname;
    if (path === "/widget.js") {
      res.writeHead(200, { "content-type": "application/javascript; charset=UTF-8", "cache-control": "no-cache", "access-control-allow-origin": "*" });
      res.end(widgetScript);
    } else if (path === "/") {
      res.writeHead(200, { "content-type": "text/html; charset=UTF-8" });
      res.end(demoPage);
    } else {
      res.writeHead(404, { "content-type": "text/plain" });
      res.end("not found");
    }
  });
}
