#!/usr/bin/env python3
"""GUI tests of the shell with the fixture page: one case per run, under xvfb-run.

    gui_test.py <korvel_fixture binary> <case>

Each case starts the real program in a fresh set of XDG folders, with openbox as the
window manager, and reads the program's standard output (shell events and the fixture
page's console lines) and the window's state (xdotool, xwininfo, xprop).
"""
import http.server
import json
import os
import re
import shutil
import signal
import socket
import ssl
import stat
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


class App:
    def __init__(self, binary, env):
        self.lines = []
        self.lock = threading.Lock()
        self.proc = subprocess.Popen([binary], env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                     text=True, errors="replace")
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.proc.stdout:
            with self.lock:
                self.lines.append(line.rstrip("\n"))

    def output(self):
        with self.lock:
            return list(self.lines)

    def wait_for(self, pattern, timeout=30):
        regex = re.compile(pattern)
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            for line in self.output():
                if regex.search(line):
                    return line
            if self.proc.poll() is not None and not any(regex.search(l) for l in self.output()):
                break
            time.sleep(0.05)
        raise Failure(f"no line matching {pattern!r}; output:\n" + "\n".join(self.output()))

    def has(self, pattern):
        return any(re.search(pattern, line) for line in self.output())

    def fixture(self, name, timeout=30):
        return self.wait_for(rf"CONSOLE LOG fixture:{re.escape(name)} ", timeout).split(f"fixture:{name} ", 1)[1]

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(5)
            except subprocess.TimeoutExpired:
                self.proc.kill()


def run(*args, check_ok=True):
    done = subprocess.run(list(args), capture_output=True, text=True, timeout=20)
    if check_ok and done.returncode != 0:
        raise Failure(f"{args} failed: {done.stderr}")
    return done.stdout


def main_window(timeout=20):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        ids = run("xdotool", "search", "--onlyvisible", "--name", "^Korvel$", check_ok=False).split()
        if ids:
            return ids[0]
        time.sleep(0.1)
    raise Failure("no visible Korvel window")


def geometry(wid):
    out = run("xdotool", "getwindowgeometry", wid)
    w, h = re.search(r"Geometry: (\d+)x(\d+)", out).groups()
    return int(w), int(h)


def map_state(wid):
    return re.search(r"Map State: (\w+)", run("xwininfo", "-id", wid)).group(1)


def wait_until(predicate, message, timeout=10):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if predicate():
            return
        time.sleep(0.1)
    raise Failure(message)


def click(wid, x, y):
    run("xdotool", "mousemove", "--window", wid, str(x), str(y), "click", "1")


# --- cases -----------------------------------------------------------------------------

def case_window_size(ctx):
    app = ctx.start()
    app.wait_for(r"shell: page-loaded ")
    wid = main_window()
    check(geometry(wid) == (420, 820), f"opens at 420x820, got {geometry(wid)}")
    icon = run("xprop", "-id", wid, "_NET_WM_ICON")
    check("Icon (32 x 32)" in icon, "the 32 x 32 icon is set: " + icon[:80])
    run("xdotool", "windowsize", wid, "200", "200")
    time.sleep(1)
    w, h = geometry(wid)
    check(w >= 360 and h >= 640, f"cannot shrink below 360x640, got {w}x{h}")
    run("xdotool", "windowsize", wid, "640", "900")
    wait_until(lambda: geometry(wid) == (640, 900), f"resizable to 640x900, got {geometry(wid)}")
    app.wait_for(r"shell: window-size 640x900")
    # Closing the window (the window manager's close) ends the process.
    run("xdotool", "windowactivate", "--sync", wid, "key", "alt+F4")
    check(app.proc.wait(10) == 0, "closing the window ends the process with 0")


def case_embedded_page(ctx):
    app = ctx.start()
    check(app.fixture("done") == "1", "fixture page ran")
    check(app.fixture("host") == "true", "the page sees __KORVEL_HOST__")
    check(app.fixture("handler-visible") == "false", "the message handler is not in the page's world")
    check(app.fixture("fallback") == "200:entry", "an unknown path answers the entry document")
    app.wait_for(r"shell: asset /no/such/page -> index\.html")
    check(app.fixture("file") == "blocked", "the page cannot read a local file")
    click(main_window(), 100, 565)  # the page asks for notifications from a real click
    check(app.fixture("notification") == "granted", "the app's own page may show notifications")
    app.wait_for(r"shell: permission-allowed WebKitNotificationPermissionRequest")
    check(app.fixture("geolocation") == "error:1", "location is denied (PERMISSION_DENIED)")
    app.wait_for(r"shell: permission-denied WebKitGeolocationPermissionRequest")


def case_bridge(ctx):
    app = ctx.start()
    check(app.fixture("state") == '{"hasCookies":false}', "round trip answers the command's JSON")
    rejected = app.fixture("rejected")
    check(rejected.startswith("string:") and len(rejected) > len("string:"),
          "a failing command rejects with its error text: " + rejected)
    app.fixture("done")
    check(app.has(r"bridge-call backend_session_state"), "the top document's call reached the host")


class RecordingServer:
    """Plain HTTP on 127.0.0.1 that records every request and answers from `pages`."""

    def __init__(self, pages):
        self.requests = []
        recorder = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                recorder.requests.append(self.path)
                page = pages.get(self.path.split("?")[0], pages.get("*", ""))
                body, headers = (page, {}) if isinstance(page, str) else page
                body = body.encode()
                self.send_response(200)
                if "Content-Type" not in headers:
                    self.send_header("Content-Type", "text/javascript" if self.path.endswith(".js") else "text/html")
                for name, value in headers.items():
                    self.send_header(name, value)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.origin = f"http://127.0.0.1:{self.server.server_address[1]}"
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def stop(self):
        self.server.shutdown()


def write_settings(ctx, origin="https://exchange.localhost:9", chat="http://127.0.0.1:9/widget.js", ca=None):
    path = os.path.join(ctx.root, "service.json")
    with open(path, "w") as f:
        json.dump({"origin": origin, "bareDomain": "localhost", "wwwHost": "www.localhost",
                   "referral": {"name": "rid", "value": "03593"}, "chatWidgetUrl": chat, "extraCaFile": ca}, f)
    return path


FIXTURE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixture")


def case_bridge_frames(ctx):
    # A loopback stand-in for the chat origin serves the cross-origin frame.
    with open(os.path.join(FIXTURE, "frame_probe.js")) as f:
        probe_js = f.read()
    chat = RecordingServer({"/probe.html": '<script src="/frame_probe.js"></script>', "/frame_probe.js": probe_js})
    try:
        settings = write_settings(ctx, chat=chat.origin + "/widget.js")
        app = ctx.start(KORVEL_TEST_SETTINGS=settings,
                        KORVEL_TEST_QUERY="probe=frames&cross=" + urllib.parse.quote(chat.origin + "/probe.html"))
        for kind in ("srcdoc", "sandboxed", "blank", "cross"):
            check(app.fixture(f"frame-ready-{kind}") == f"ready:{kind}", f"the {kind} frame ran its probe")
        own = app.fixture("own-call")
        check(own == '{"hasCookies":false}', "the page's own call is answered by the host, not a frame: " + own)
        check(app.fixture("own-error").startswith("string:"), "the page's own failing call rejects with the text")
        # Same-origin frames can name the parent's objects (so the page makes none but the
        # sandboxed kind), yet its document carries no call, reply or port for them.
        for kind in ("srcdoc", "blank"):
            got = app.fixture(f"frame-{kind}")
            check(got == "bridge=object,replies=0,offers=0,events=none", f"{kind} frame got nothing: {got}")
        for kind in ("sandboxed", "cross"):
            got = app.fixture(f"frame-{kind}")
            check(got == "bridge=blocked,replies=0,offers=0,events=parent-document-blocked",
                  f"{kind} frame cannot reach the parent's bridge: {got}")
        app.fixture("probe-done")
        time.sleep(1)
        check(not app.has(r"bridge-call reset_backend_session"), "no call from a frame reached the host")
        check(app.has(r"bridge-call backend_session_state"), "the page's own call reached the host")
    finally:
        chat.stop()


def case_navigation(ctx):
    foreign = RecordingServer({"*": "<script>console.log('fixture:foreign-ran ' + location.href)</script>"})
    try:
        app = ctx.start(KORVEL_TEST_QUERY="probe=navigation&target=" + urllib.parse.quote(foreign.origin))
        for step in ("assign", "replace", "refresh", "data", "link", "open"):
            here = app.fixture(f"still-here-{step}")
            check(here.startswith("korvel://app/index.html"), f"the window stays after {step}: {here}")
        app.fixture("probe-done")
        check(foreign.requests == [], f"no request left for the foreign page: {foreign.requests}")
        check(not app.has(r"CONSOLE LOG fixture:foreign-ran"), "no foreign script ran in the window")
        for step in ("assign", "replace", "refresh", "link"):
            app.wait_for(rf"shell: navigation-refused {re.escape(foreign.origin)}/{step}")
        app.wait_for(r"shell: navigation-refused data:")
        check(len([l for l in app.output() if "page-loaded" in l]) == 1, "the app's page was never reloaded")
        app.stop()  # one instance at a time: a second start would hand over to this one
    finally:
        foreign.stop()
    # The chat widget's origin may fill a frame, but a window navigation to it sends nothing either.
    widget = RecordingServer({"*": "<script>console.log('fixture:foreign-ran ' + location.href)</script>"})
    try:
        settings = write_settings(ctx, chat=widget.origin + "/widget.js")
        app = ctx.start(KORVEL_TEST_SETTINGS=settings,
                        KORVEL_TEST_QUERY="probe=navigation&target=" + urllib.parse.quote(widget.origin))
        for step in ("assign", "replace", "refresh", "link", "open"):
            here = app.fixture(f"still-here-{step}")
            check(here.startswith("korvel://app/index.html"), f"the window stays after {step} to the widget: {here}")
        app.fixture("probe-done")
        check(widget.requests == [], f"no request left for the widget's origin: {widget.requests}")
        check(not app.has(r"CONSOLE LOG fixture:foreign-ran"), "no widget document ran in the window")
    finally:
        widget.stop()


def case_downloads(ctx):
    # The chat origin (a loopback stand-in) answers with an attachment, as a foreign site could.
    attachment = ("[Desktop Entry]\nType=Application\nName=probe\nExec=/bin/false\n",
                  {"Content-Type": "application/x-desktop",
                   "Content-Disposition": 'attachment; filename=".hidden.desktop"'})
    chat = RecordingServer({"/attach": attachment})
    try:
        settings = write_settings(ctx, chat=chat.origin + "/widget.js")
        app = ctx.start(KORVEL_TEST_SETTINGS=settings,
                        KORVEL_TEST_QUERY="probe=downloads&attach=" + urllib.parse.quote(chat.origin + "/attach"))
        check(app.fixture("still-here", 60) == "/index.html", "the window stays on its page")
        app.fixture("probe-done")
        time.sleep(2)
        saved = [os.path.join(d, f) for d, _, files in os.walk(ctx.root) for f in files
                 if "desktop" in f or "probe" in f or "attach" in f]
        check(saved == [], f"nothing was saved: {saved} (requests {chat.requests})")
        app.wait_for(r"shell: download-refused korvel://app/probe\.desktop")
        app.wait_for(rf"shell: response-refused {re.escape(chat.origin)}/attach\?frame")
        # In the window the chat origin's address is stopped before its request leaves.
        app.wait_for(rf"shell: navigation-refused {re.escape(chat.origin)}/attach\?window")
        check("/attach?window" not in chat.requests, f"no request left for the window: {chat.requests}")
        app.wait_for(r"shell: response-refused korvel://app/probe\.desktop")
    finally:
        chat.stop()


def case_page_policy(ctx):
    app = ctx.start(KORVEL_TEST_QUERY="probe=policy")
    check(app.fixture("inline-script") == "blocked", "an inline script does not run")
    check(app.fixture("inline-handler") == "blocked", "an inline event handler does not run")
    check(app.fixture("data-frame") == "blocked", "a data: frame does not load")
    check(app.fixture("own-frame") == "blocked", "a frame of the app's own origin does not load")
    violations = app.fixture("violations")
    check("frame-src" in violations and "script-src" in violations, "the policy reported them: " + violations)


def case_chat_frame(ctx):
    app = ctx.start()
    report = app.wait_for(r"fixture:frame-report chat-frame:").split("chat-frame:", 1)[1]
    check(report == "korvel://chat:document=blocked,bridge=blocked,storage=blocked,own=undefined,handler=undefined,call=blocked",
          "the chat frame runs on its own origin without reach into the app: " + report)
    app.wait_for(r"shell: asset /chat-frame\.js -> chat-frame\.js")
    # The page tells the frame's messages by their origin and addresses its own to it.
    check(app.fixture("chat-origin") == "korvel://chat", "the frame's messages carry its origin")
    pong = app.wait_for(r"fixture:frame-report chat-pong:").split("chat-pong:", 1)[1]
    check(pong == "korvel://app", "a message addressed to korvel://chat arrives from the app: " + pong)
    app.fixture("done")
    time.sleep(1)
    check(not app.has(r"bridge-call reset_backend_session"), "no call from the chat frame reached the host")


def case_nested_frames(ctx):
    # Script in the chat frame frames korvel://app/index.html and the chat frame's own document
    # asked for on the app's origin; neither may run beside the top page's bridge.
    app = ctx.start(KORVEL_TEST_QUERY="nested=1")
    app.wait_for(r"fixture:frame-report nested-tried")
    app.fixture("done")
    time.sleep(1)
    check(not app.has(r"CONSOLE LOG fixture:nested-"), "no app document ran inside the chat frame")
    check(not app.has(r"bridge-call reset_backend_session"), "no call from a nested frame reached the host")
    check(len([l for l in app.output() if "page-loaded" in l]) == 1, "the app's page was loaded once")


def case_single_instance(ctx):
    first = ctx.start()
    first.wait_for(r"shell: page-loaded ")
    wid = main_window()
    run("xdotool", "windowminimize", wid)
    wait_until(lambda: map_state(wid) != "IsViewable", "window minimized")
    started = time.monotonic()
    second = ctx.start()
    code = second.proc.wait(15)
    check(code == 0, f"second copy exits 0, got {code}")
    check(time.monotonic() - started < 10, "second copy exits at once")
    check(not second.has(r"window-size|page-loaded"), "second copy creates no window")
    first.wait_for(r"shell: second-launch")
    wait_until(lambda: map_state(wid) == "IsViewable", "first window restored")
    visible = run("xdotool", "search", "--onlyvisible", "--name", "^Korvel$").split()
    check(len(visible) == 1, f"one window, got {visible}")


def case_links(ctx):
    log = os.path.join(ctx.root, "opened.log")
    env_log = os.path.join(ctx.root, "handler-env.log")
    handler = os.path.join(ctx.root, "record-url")
    with open(handler, "w") as f:
        f.write(f"#!/bin/sh\nprintf '%s\\n' \"$1\" >> '{log}'\n"
                f"env | grep -E '^(JSC_useJIT|Malloc|WEBKIT_DISABLE_DMABUF_RENDERER)=' >> '{env_log}'\n")
    os.chmod(handler, 0o755)
    apps = os.path.join(ctx.env["XDG_DATA_HOME"], "applications")
    os.makedirs(apps, exist_ok=True)
    schemes = ["http", "https", "ftp", "mailto"]
    with open(os.path.join(apps, "record-url.desktop"), "w") as f:
        f.write("[Desktop Entry]\nType=Application\nName=Record URL\n"
                f"Exec={handler} %u\nMimeType=" + "".join(f"x-scheme-handler/{s};" for s in schemes) + "\n")
    with open(os.path.join(ctx.env["XDG_CONFIG_HOME"], "mimeapps.list"), "w") as f:
        f.write("[Default Applications]\n" + "".join(f"x-scheme-handler/{s}=record-url.desktop\n" for s in schemes))
    opened = lambda: open(log).read() if os.path.exists(log) else ""

    # The page first clicks two such links by script: neither reaches the system.
    app = ctx.start(KORVEL_TEST_QUERY="synthetic=1")
    check(app.fixture("synthetic-clicks") == "2", "the page clicked both links by script")
    app.fixture("done")
    time.sleep(1)
    check("synthetic" not in opened(), "a script's click never reaches the system handler: " + opened())
    wid = main_window()
    click(wid, 100, 45)  # target="_blank" https
    app.wait_for(r"shell: opener-open https://links\.example/opened\?x=1")
    wait_until(lambda: "https://links.example/opened?x=1" in opened(), "the system handler got the https link")
    click(wid, 100, 145)  # target="_blank" ftp
    app.wait_for(r"shell: opener-refused ftp://links\.example/file")
    click(wid, 100, 245)  # plain https link, no target
    app.wait_for(r"shell: navigation-refused https://links\.example/plain")
    click(wid, 100, 345)  # target="_blank" mailto with an attach field
    app.wait_for(r"shell: opener-open mailto:")
    wait_until(lambda: "mailto:" in opened(), "the system handler got the mailto link")
    check("mailto:real@links.example?subject=hi&body=b\n" in opened(),
          "mailto keeps subject and body, drops attach: " + opened())
    time.sleep(1)
    check("attach" not in opened(), "no attach field reached the mail handler: " + opened())
    check("ftp:" not in opened(), "the ftp link never reached the system handler: " + opened())
    check("plain" not in opened(), "a plain link is not handed to the system")
    check(len([l for l in app.output() if "page-loaded" in l]) == 1, "the window stays on its page")
    # The engine's own settings (no JIT, system malloc, no DMA-BUF) stay with the app's processes.
    engine_env = open(env_log).read() if os.path.exists(env_log) else ""
    check(engine_env == "", "the system handler saw the engine's variables: " + engine_env)


def cookie_server(ctx):
    """A loopback TLS server whose every answer sets sid=abc123; answers (settings file, origin, server)."""
    cert, key = os.path.join(ctx.root, "cert.pem"), os.path.join(ctx.root, "key.pem")
    run("openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert, "-days", "2",
        "-subj", "/CN=localhost", "-addext", "subjectAltName=DNS:localhost")

    class Handler(http.server.BaseHTTPRequestHandler):
        def do_GET(self):
            self.send_response(200)
            self.send_header("Set-Cookie", "sid=abc123; Path=/")
            self.send_header("Content-Type", "text/plain")
            self.send_header("Content-Length", "2")
            self.end_headers()
            self.wfile.write(b"ok")

        def log_message(self, *args):
            pass

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    tls.load_cert_chain(cert, key)
    server.socket = tls.wrap_socket(server.socket, server_side=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    origin = f"https://localhost:{server.server_address[1]}"
    return write_settings(ctx, origin=origin, ca="cert.pem"), origin, server


def case_cookie_file(ctx):
    settings, origin, server = cookie_server(ctx)
    try:
        cookie_file = os.path.join(ctx.env["XDG_DATA_HOME"], "one.zentiro.client", "zentiro-cookies.txt")
        check(not os.path.exists(cookie_file), "no cookie file before the request")
        app = ctx.start(KORVEL_TEST_SETTINGS=settings, KORVEL_TEST_QUERY="request=" + origin + "/set")
        check(app.fixture("request") == "200", "the request was answered")
        check(os.path.exists(cookie_file), "cookie file written after the answer")
        with open(cookie_file) as f:
            check(f.read() == "sid=abc123", "cookie file holds the Cookie header text")
        mode = stat.S_IMODE(os.stat(cookie_file).st_mode)
        check(mode == 0o600, f"cookie file is owner-only, mode {oct(mode)}")
    finally:
        server.shutdown()


def case_private_folders(ctx):
    data = os.path.join(ctx.env["XDG_DATA_HOME"], "one.zentiro.client")
    cache = os.path.join(ctx.env["XDG_CACHE_HOME"], "one.zentiro.client")
    # A cache folder left open by an earlier version is narrowed; the rest is made fresh.
    os.makedirs(cache, mode=0o755)
    os.chmod(cache, 0o755)
    os.umask(0o022)
    app = ctx.start()
    app.fixture("done")
    app.stop()  # the engine writes its storage out on the way down

    def loose(top):
        found = []
        for folder, dirs, files in os.walk(top):
            for name in [folder] + [os.path.join(folder, f) for f in files]:
                mode = stat.S_IMODE(os.lstat(name).st_mode)
                if mode & 0o077:
                    found.append(f"{name} {oct(mode)}")
        return found

    for top in (data, cache, os.path.join(data, "webview")):
        check(os.path.isdir(top), f"{top} was made")
    # Folders and files the engine makes itself, inside both.
    for inner in (os.path.join(data, "webview", "storage"), os.path.join(cache, "WebKitCache")):
        check(os.path.isdir(inner), f"the engine made {inner}")
    found = loose(data) + loose(cache)
    check(found == [], "every folder and file the program made is owner-only: " + ", ".join(found))
def web_processes(root_pid):
    """The engine's web processes below the program (through any sandbox launcher)."""
    parents = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/stat") as f:
                    stat_line = f.read()
            except OSError:
                continue
            name = stat_line[stat_line.index("(") + 1:stat_line.rindex(")")]
            parents[int(entry)] = (int(stat_line[stat_line.rindex(")") + 2:].split()[1]), name)
    tree, found = [root_pid], []
    for pid in tree:
        for child, (parent, name) in parents.items():
            if parent == pid:
                tree.append(child)
                if name.startswith("WebKitWebProces"):
                    found.append(child)
    return found


def kill_web_processes(app):
    pids = web_processes(app.proc.pid)
    check(pids, "the program has a web process")
    for pid in pids:
        os.kill(pid, signal.SIGKILL)


def fixture_lines(app, name):
    return [l.split(f"fixture:{name} ", 1)[1] for l in app.output() if f"CONSOLE LOG fixture:{name} " in l]


def case_web_process(ctx):
    settings, origin, server = cookie_server(ctx)
    try:
        app = ctx.start(KORVEL_TEST_SETTINGS=settings, KORVEL_TEST_QUERY="request=" + origin + "/set")
        check(app.fixture("state") == '{"hasCookies":false}', "a fresh start has no session")
        check(app.fixture("request") == "200", "the answer set the session cookie")
        app.fixture("done")

        # Killed: the page comes back, marked as restarted, and the session is still there.
        kill_web_processes(app)
        app.wait_for(r"shell: web-process-ended crashed reloading")
        app.wait_for(r"shell: page-loaded korvel://app/index\.html\?.*&restarted=1$")
        wait_until(lambda: len(fixture_lines(app, "state")) == 2, "the reloaded page asks for the session", 30)
        check(fixture_lines(app, "state")[1] == '{"hasCookies":true}', "the reloaded page is still signed in")
        wait_until(lambda: len(fixture_lines(app, "done")) == 2, "the reloaded page runs to its end", 30)

        # Killed again soon after: no second reload, the window stays with its message.
        kill_web_processes(app)
        app.wait_for(r"shell: web-process-ended crashed gave-up")
        time.sleep(3)
        check(len([l for l in app.output() if "page-loaded" in l]) == 2, "no reload after giving up")
        check(app.proc.poll() is None, "the program keeps running")
        main_window()
    finally:
        server.shutdown()


def focus_dialog():
    deadline = time.monotonic() + 15
    while time.monotonic() < deadline:
        ids = run("xdotool", "search", "--onlyvisible", "--name", "^选择文件$", check_ok=False).split()
        if ids:
            time.sleep(1)  # let the chooser finish loading before it gets keys
            run("xdotool", "windowactivate", "--sync", ids[0])
            time.sleep(0.5)
            return
        time.sleep(0.1)
    raise Failure("no file dialog")


def case_file_dialog(ctx):
    chosen = os.path.join(ctx.root, "picked file.txt")
    with open(chosen, "w") as f:
        f.write("hello")
    not_chosen = "error:Upload file was not chosen in the file dialog"
    app = ctx.start(KORVEL_TEST_QUERY="upload=https%3A%2F%2Fexchange.localhost%3A9%2Fup&dialog=" + chosen.replace(" ", "%20"))
    check(app.fixture("upload-before") == not_chosen, "a path the user did not choose is refused")
    app.wait_for(r"shell: dialog-open")
    focus_dialog()
    run("xdotool", "key", "--clearmodifiers", "ctrl+l")
    time.sleep(0.3)
    run("xdotool", "type", "--delay", "10", chosen)
    time.sleep(0.5)
    run("xdotool", "key", "Return")
    answer = app.fixture("dialog")
    check(answer == chosen, "the dialog answers the chosen path: " + answer)
    after = app.fixture("upload-after")
    check(after != not_chosen and after.startswith("error:Backend upload failed"),
          "the chosen path is accepted for upload (the send itself fails: no server): " + after)
    focus_dialog()
    run("xdotool", "key", "Escape")
    check(app.fixture("dialog-cancel") == "null", "a cancelled dialog answers null")


def case_startup_failure(ctx):
    # No data folder can be named: the start-up hook ends the program before the loop.
    env = {k: v for k, v in ctx.env.items() if k not in ("HOME", "XDG_DATA_HOME")}
    app = App(ctx.binary, env)
    ctx.apps.append(app)
    code = app.proc.wait(20)
    app.wait_for(r"^failed to resolve app data directory$")
    check(code != 0, "start-up failure exits non-zero")
    check(not app.has(r"bridge-call"), "no page call was handled")


def process_tree(pid):
    """`pid` and every process below it (the engine's web and network processes)."""
    parents = {}
    for entry in os.listdir("/proc"):
        try:
            with open(f"/proc/{entry}/stat") as stat:
                parents[int(entry)] = int(stat.read().rsplit(")", 1)[1].split()[1])
        except (OSError, ValueError, IndexError):
            pass
    tree, grew = {pid}, True
    while grew:
        below = {child for child, parent in parents.items() if parent in tree} - tree
        tree |= below
        grew = bool(below)
    return tree


def listening_sockets(pids):
    """The TCP sockets in LISTEN state that any of `pids` holds."""
    listening = set()
    for table in ("/proc/net/tcp", "/proc/net/tcp6"):
        with open(table) as rows:
            for row in list(rows)[1:]:
                fields = row.split()
                if fields[3] == "0A":
                    listening.add(fields[9])
    held = set()
    for pid in pids:
        try:
            for fd in os.listdir(f"/proc/{pid}/fd"):
                target = os.readlink(f"/proc/{pid}/fd/{fd}")
                if target.startswith("socket:[") and target[8:-1] in listening:
                    held.add(f"{pid}:{target}")
        except OSError:
            pass
    return held


def case_inspector_variables(ctx):
    # Each variable makes the engine serve a remote inspector on TCP, without credentials: any
    # local program could run script in the page. A start that is not a test build drops them.
    ports = []
    for _ in range(2):
        with socket.socket() as probe:
            probe.bind(("127.0.0.1", 0))
            ports.append(probe.getsockname()[1])
    app = ctx.start(WEBKIT_INSPECTOR_SERVER=f"127.0.0.1:{ports[0]}", WEBKIT_INSPECTOR_HTTP_SERVER=f"127.0.0.1:{ports[1]}")
    app.wait_for(r"shell: page-loaded ")
    check(app.fixture("done") == "1", "fixture page ran")
    time.sleep(1)
    tree = process_tree(app.proc.pid)
    check(len(tree) > 1, f"the engine's processes run under the program: {tree}")
    check(not listening_sockets(tree), f"the program and its engine listen on TCP: {listening_sockets(tree)}")
    for port in ports:
        with socket.socket() as probe:
            probe.settimeout(2)
            check(probe.connect_ex(("127.0.0.1", port)) != 0, f"something answers on the inspector port {port}")


# --- harness ---------------------------------------------------------------------------

class Context:
    def __init__(self, binary, root):
        self.binary, self.root, self.apps = binary, root, []
        self.env = {k: v for k, v in os.environ.items() if not k.lower().endswith("_proxy")}
        for name in ("XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR", "HOME"):
            path = os.path.join(root, name.lower())
            os.makedirs(path, mode=0o700)
            self.env[name] = path
        self.env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        self.env["NO_AT_BRIDGE"] = "1"

    def start(self, **extra):
        app = App(self.binary, {**self.env, **extra})
        self.apps.append(app)
        return app

    def stop(self):
        for app in self.apps:
            app.stop()


def main():
    binary, case = sys.argv[1], sys.argv[2]
    test = globals()[f"case_{case}"]
    root = tempfile.mkdtemp(prefix="korvel-gui-")
    wm = subprocess.Popen(["openbox"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL) \
        if shutil.which("openbox") else None
    time.sleep(0.5)
    ctx = Context(binary, root)
    try:
        test(ctx)
        print(f"{case}: passed")
        return 0
    except Failure as failure:
        print(f"{case}: FAILED: {failure}")
        return 1
    finally:
        ctx.stop()
        if wm:
            wm.terminate()
            wm.wait(5)
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
