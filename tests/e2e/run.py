#!/usr/bin/env python3
"""Runs the end-to-end scenarios against a development build.

Each scenario is a folder under scenarios/ holding the pages the loopback server serves
(desktop.html at /desktop) and a scenario.py with its expectations. Every scenario gets its
own Xvfb display, its own private XDG folders and a fresh program; see README.md.
"""

import argparse
import collections
import ctypes
import fcntl
import importlib.util
import json
import os
import re
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time
import traceback
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from pathlib import Path

HERE = Path(__file__).resolve().parent
PORT = 3001
DEFAULT_SCREEN = (1920, 1080)
CONTENT_TYPES = {
    ".html": "text/html; charset=utf-8",
    ".js": "text/javascript; charset=utf-8",
    ".css": "text/css; charset=utf-8",
    ".json": "application/json",
    ".txt": "text/plain; charset=utf-8",
    ".png": "image/png",
}


# A sanitizer's report on the program's standard error. A UBSan line starts with the source
# location, which tells it from the program's own "runtime error:" texts.
SANITIZER_REPORT = re.compile(
    r"ERROR: (?:AddressSanitizer|LeakSanitizer)|(?::\d+:\d+|<unknown>): runtime error: ")
# Set by tests/e2e/sanitizer/run.sh: the program under test is a sanitized build.
SANITIZED = os.environ.get("TESSALINE_E2E_SANITIZED") == "1"
# GLib's message lines: "(tessaline:123): Gtk-CRITICAL **: ..."
GLIB_CRITICAL = re.compile(r"\b(Gtk|Gdk|GLib|GLib-GObject|GLib-GIO)-(CRITICAL|WARNING)\b")



def probe_found(value):
    """Whether a probe's answer is something: not None, False or an empty text or collection (a
    status of 0 is something)."""
    if value is None or value is False:
        return False
    return not (isinstance(value, (str, bytes, list, tuple, dict, set, frozenset)) and not value)


def poll(probe, timeout, interval=0.05):
    """Calls `probe` until it gives something (see `probe_found`), or `timeout` passes."""
    deadline = time.monotonic() + timeout
    while True:
        answer = probe()
        if probe_found(answer):
            return answer
        if time.monotonic() >= deadline:
            return None
        time.sleep(interval)


# A process as /proc/<pid>/stat shows it. `name` is the kernel's command name, cut to 15 bytes
# ("WebKitWebProces", "WebKitNetworkPr"); `state` is its state letter, "Z" for one that ended
# and is not reaped yet.
ProcessInfo = collections.namedtuple("ProcessInfo", "pid parent name state")


def process_info(pid):
    """What the kernel says of process `pid`, or None once it is gone (reaped)."""
    try:
        with open(f"/proc/{pid}/stat") as stat:
            text = stat.read()
        # The name stands between the first "(" and the last ")", and may hold either itself.
        name, _, rest = text.partition("(")[2].rpartition(")")
        fields = rest.split()
        return ProcessInfo(int(pid), int(fields[1]), name, fields[0])
    except (OSError, IndexError, ValueError):
        return None


def descendants(root, name_prefix=None, children_only=False):
    """The processes below `root` (only its children with `children_only`), zombies included,
    whose name starts with `name_prefix` (a string or a tuple of them) if one is given."""
    children = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit() and (info := process_info(entry)):
            children.setdefault(info.parent, []).append(info)
    found, queue = [], [root]
    while queue:
        for info in children.get(queue.pop(), []):
            if not children_only:
                queue.append(info.pid)
            if name_prefix is None or info.name.startswith(name_prefix):
                found.append(info)
    return found


class Checks:
    """Counts and prints the checks of a runner of its own (WebDriver, Wayland):
    `ok - LABEL: description` or `FAIL - LABEL: description (detail)`."""

    def __init__(self, label):
        self.label = label
        self.passed = 0
        self.failed = 0

    def check(self, condition, description, detail=""):
        if condition:
            self.passed += 1
            print(f"ok - {self.label}: {description}", flush=True)
        else:
            self.failed += 1
            print(f"FAIL - {self.label}: {description}" + (f" ({detail})" if detail else ""),
                  flush=True)
        return condition

    def equal(self, actual, expected, description):
        return self.check(actual == expected, description, f"expected {expected!r}, got {actual!r}")


class CheckFailed(Exception):
    pass


def sanitizer_report(text):
    """The first sanitizer report in a program's standard error and all that follows it, or
    None."""
    match = SANITIZER_REPORT.search(text)
    if not match:
        return None
    return text[text.rfind("\n", 0, match.start()) + 1:]


def check_sanitizer_report(checks, stderr):
    """The sanitizer report in a program's standard error, or None; in the sanitized run also a
    check on `checks` (a Test or Checks) that there is none. Only a sanitized build prints one,
    so elsewhere the check could not fail and is not made; callers show a report all the same."""
    report = sanitizer_report(stderr)
    if SANITIZED:
        checks.check(report is None, "no sanitizer report on standard error",
                     report.splitlines()[0] if report else "")
    return report


def glib_criticals(stderr):
    """GTK, GDK and GLib critical and warning lines in a program's standard error."""
    return [line for line in stderr.splitlines() if GLIB_CRITICAL.search(line)]


def die_with_parent():
    # Children go when the runner goes, however it ends.
    libc = ctypes.CDLL("libc.so.6", use_errno=True)
    libc.prctl(1, signal.SIGKILL)  # PR_SET_PDEATHSIG


# ---------------------------------------------------------------- loopback server


class Server:
    """Serves a scenario folder on 127.0.0.1:3001 and collects the results pages POST."""

    def __init__(self, folder, routes):
        self.folder = folder
        self.routes = routes
        self.results = []
        self.served = []
        self.posted = []
        self.stopped = False
        self.changed = threading.Condition()
        server = self

        class Handler(BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def do_GET(self):
                server.handle_get(self)

            def do_POST(self):
                server.handle_post(self)

        ThreadingHTTPServer.allow_reuse_address = True
        try:
            self.httpd = ThreadingHTTPServer(("127.0.0.1", PORT), Handler)
        except OSError as error:
            raise RuntimeError(f"cannot serve on 127.0.0.1:{PORT}: {error.strerror}") from error
        self.httpd.daemon_threads = True
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()

    def stop(self):
        if self.stopped:
            return
        self.stopped = True
        self.httpd.shutdown()
        self.httpd.server_close()

    def handle_get(self, request):
        path = request.path.split("?", 1)[0]
        if path == "/served":
            # Lets a page wait until the engine has fetched something.
            with self.changed:
                status, headers, body = 200, {"Content-Type": "application/json"}, json.dumps(
                    self.served)
        elif path in self.routes:
            route = self.routes[path]
            # A callable route answers when it returns; it may hold the request back.
            status, headers, body = route() if callable(route) else route
        else:
            file = self.resolve(path)
            if file is None:
                status, headers, body = 404, {"Content-Type": "text/plain"}, b"not found"
            else:
                content_type = CONTENT_TYPES.get(file.suffix, "application/octet-stream")
                status, headers, body = 200, {"Content-Type": content_type}, file.read_bytes()
        if isinstance(body, str):
            body = body.encode()
        with self.changed:
            self.served.append(path)
            self.changed.notify_all()
        try:
            request.send_response(status)
            for key, value in headers.items():
                request.send_header(key, value)
            request.send_header("Content-Length", str(len(body)))
            request.send_header("Cache-Control", "no-store")
            request.end_headers()
            request.wfile.write(body)
        except (BrokenPipeError, ConnectionResetError):
            pass  # the engine may drop a response it will not use

    def resolve(self, path):
        if path == "/desktop":
            page = self.folder / "desktop.html"
            return page if page.is_file() else HERE / "common" / "ready.html"
        if path.startswith("/common/"):
            base, relative = HERE / "common", path[len("/common/"):]
        else:
            base, relative = self.folder, path.lstrip("/")
        file = (base / relative).resolve()
        if base.resolve() not in file.parents or not file.is_file():
            return None
        return file

    def handle_post(self, request):
        length = int(request.headers.get("Content-Length", "0"))
        raw = request.rfile.read(length)
        if request.path == "/upload":
            # A form a page submitted, kept as sent: a result named "upload".
            request.send_response(204)
            request.end_headers()
            with self.changed:
                self.results.append({"name": "upload", "raw": raw.decode(errors="replace")})
                self.changed.notify_all()
            return
        with self.changed:
            self.posted.append(request.path.split("?", 1)[0])
            self.changed.notify_all()
        if request.path != "/result":
            request.send_response(404)
            request.end_headers()
            return
        try:
            result = json.loads(raw)
        except ValueError:
            result = {"name": "<unreadable>", "raw": raw.decode(errors="replace")}
        request.send_response(204)
        request.end_headers()
        with self.changed:
            self.results.append(result)
            self.changed.notify_all()

    def wait(self, predicate, timeout):
        deadline = time.monotonic() + timeout
        with self.changed:
            while True:
                found = predicate()
                if found is not None:
                    return found
                remaining = deadline - time.monotonic()
                if remaining <= 0:
                    return None
                self.changed.wait(remaining)


# ---------------------------------------------------------------- X helpers


class XClientMessage(ctypes.Structure):
    _fields_ = [
        ("type", ctypes.c_int),
        ("serial", ctypes.c_ulong),
        ("send_event", ctypes.c_int),
        ("display", ctypes.c_void_p),
        ("window", ctypes.c_ulong),
        ("message_type", ctypes.c_ulong),
        ("format", ctypes.c_int),
        ("data", ctypes.c_long * 5),
    ]


class XEvent(ctypes.Union):
    _fields_ = [("xclient", XClientMessage), ("pad", ctypes.c_long * 24)]


# Xlib's own handler ends the whole process on any error.
X_ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)


def send_wm_delete(display, window):
    """Asks the window to close as a window manager's close button does. False when the window
    is gone, as it is once the program has died."""
    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSendEvent.argtypes = [
        ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.POINTER(XEvent)]
    x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    x11.XSetErrorHandler.restype = ctypes.c_void_p
    x11.XSetErrorHandler.argtypes = [ctypes.c_void_p]
    connection = x11.XOpenDisplay(display.encode())
    if not connection:
        raise CheckFailed(f"cannot open display {display}")
    errors = []

    def record(_connection, error):
        errors.append(error)
        return 0

    handler = X_ERROR_HANDLER(record)
    previous = x11.XSetErrorHandler(ctypes.cast(handler, ctypes.c_void_p))
    try:
        event = XEvent()
        event.xclient.type = 33  # ClientMessage
        event.xclient.window = window
        event.xclient.message_type = x11.XInternAtom(connection, b"WM_PROTOCOLS", 0)
        event.xclient.format = 32
        event.xclient.data[0] = x11.XInternAtom(connection, b"WM_DELETE_WINDOW", 0)
        event.xclient.data[1] = 0  # CurrentTime
        x11.XSendEvent(connection, window, 0, 0, ctypes.byref(event))
        x11.XSync(connection, 0)  # errors arrive by now
    finally:
        x11.XSetErrorHandler(previous)
        x11.XCloseDisplay(connection)
    return not errors


def start_xvfb(screen):
    read_end, write_end = os.pipe()
    process = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{screen[0]}x{screen[1]}x24",
         "-nolisten", "tcp", "-noreset"],
        pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
        preexec_fn=die_with_parent)
    os.close(write_end)
    number = b""
    with os.fdopen(read_end, "rb") as pipe:
        while not number.endswith(b"\n"):
            chunk = pipe.read(1)
            if not chunk:
                break
            number += chunk
    if not number.strip():
        process.kill()
        raise RuntimeError("Xvfb did not start")
    return process, ":" + number.decode().strip()


# ---------------------------------------------------------------- one run of the program


class Test:
    """What a scenario's `run` function gets: the running program, its display and its server."""

    def __init__(self, name, binary, scenario, report):
        self.name = name
        self.binary = binary
        self.scenario = scenario
        self.report = report
        self.passed = 0
        self.failed = 0
        self.work = Path(tempfile.mkdtemp(prefix=f"tessaline-e2e-{name}-"))
        self.home = self.work / "home"
        self.event_log = self.work / "events.jsonl"
        self.process = None
        self.xvfb = None
        self.window_manager = None
        self.helpers = []
        self.server = None
        self.display = None
        self.session_bus = None
        self._exit_status = None
        self.sanitized = SANITIZED

    # -- set-up and tear-down

    def start(self):
        screen = getattr(self.scenario, "SCREEN", DEFAULT_SCREEN)
        self.xvfb, self.display = start_xvfb(screen)
        if getattr(self.scenario, "WINDOW_MANAGER", False):
            self.start_window_manager()
        if not getattr(self.scenario, "SERVER_LATE", False):
            self.start_server()
        # No session bus but a scenario's own: programs on a shared bus would hand over to each
        # other across runs.
        env = {key: value for key, value in os.environ.items()
               if not key.startswith(("XDG_", "GDK_", "GTK_", "WEBKIT_", "TESSALINE_", "DBUS_"))}
        for folder in ("config", "data", "cache", "state", "runtime"):
            path = self.work / folder
            path.mkdir(mode=0o700)
            env[f"XDG_{folder.upper()}_{'DIR' if folder == 'runtime' else 'HOME'}"] = str(path)
        self.home.mkdir()
        env.update({
            "HOME": str(self.home),
            "DISPLAY": self.display,
            "NO_AT_BRIDGE": "1",
            "WEBKIT_DISABLE_DMABUF_RENDERER": "1",
            "LIBGL_ALWAYS_SOFTWARE": "1",
            "GTK_THEME": "Adwaita",
            "GSETTINGS_BACKEND": "memory",
            "TESSALINE_EVENT_LOG": str(self.event_log),
        })
        env.update(getattr(self.scenario, "ENV", {}))
        self.env = env
        if getattr(self.scenario, "SESSION_BUS", False):
            env["DBUS_SESSION_BUS_ADDRESS"] = self.start_session_bus()
        if hasattr(self.scenario, "prepare"):
            self.scenario.prepare(self)
        self.stdout = open(self.work / "stdout.txt", "wb")
        self.stderr = open(self.work / "stderr.txt", "wb")
        if getattr(self.scenario, "LAUNCH", True):
            self.launch()

    def start_server(self):
        """Starts serving the scenario's pages; before this, connections to the port are
        refused (a scenario with SERVER_LATE calls it itself)."""
        self.server = Server(self.scenario_folder, getattr(self.scenario, "ROUTES", {}))

    def stop_server(self):
        """Stops serving, as a service that goes down does: from its return connections to the
        port are refused until `start_server`, which serves again with empty records."""
        self.server.stop()

    def start_session_bus(self):
        """A private session bus for this run; its address. A later call starts another bus
        (the run's bus from then on, for stop_session_bus) and leaves the environment alone."""
        read_end, write_end = os.pipe()
        with open(self.work / "session-bus.txt", "ab") as log:
            self.session_bus = self.spawn(
                ["dbus-daemon", "--session", "--nofork", "--nosyslog",
                 f"--address=unix:dir={self.work}", f"--print-address={write_end}"],
                pass_fds=(write_end,), stderr=log)
        os.close(write_end)
        with os.fdopen(read_end) as pipe:
            address = pipe.readline().strip()
        if not address:
            raise RuntimeError("dbus-daemon did not start")
        return address

    def stop_session_bus(self):
        """Ends the run's session bus daemon, as a session restart or a crash of the bus does;
        returns once it has exited."""
        if self.session_bus is None:
            raise CheckFailed("the run has no session bus to stop")
        self.session_bus.terminate()
        self.session_bus.wait(timeout=30)

    def stop_display(self):
        """Ends the run's X server under its clients, as a crash of the display server does;
        returns once it has exited."""
        self.xvfb.kill()
        self.xvfb.wait(timeout=30)

    def spawn(self, command, env=None, **options):
        """Starts a helper process (a service, another X client) with the program's environment
        (or `env`) and display; it is killed when the scenario ends."""
        options.setdefault("stdout", subprocess.DEVNULL)
        options.setdefault("stdin", subprocess.DEVNULL)
        process = subprocess.Popen(command, env=self.env if env is None else env,
                                   preexec_fn=die_with_parent, **options)
        self.helpers.append(process)
        return process

    def launch(self, stderr=None, blocked_signals=()):
        """Starts the program; `stderr` replaces the run's standard-error file, and
        `blocked_signals` are blocked from before its exec (they stay pending until the program
        unblocks them)."""
        env = self.env
        if self.sanitized and getattr(self.scenario, "LEAK_CHECK_OFF", None):
            # The program's leak check only: memory errors and undefined behaviour still report.
            # The caller's options come first, so this one wins.
            options = env.get("ASAN_OPTIONS")
            env = {**env, "ASAN_OPTIONS": f"{options}:detect_leaks=0" if options
                   else "detect_leaks=0"}
        def before_exec():
            die_with_parent()
            if blocked_signals:
                signal.pthread_sigmask(signal.SIG_BLOCK, blocked_signals)

        self.process = subprocess.Popen(
            [self.binary], env=env, stdout=self.stdout,
            stderr=self.stderr if stderr is None else stderr,
            stdin=subprocess.DEVNULL, cwd=self.work, preexec_fn=before_exec)

    def restart(self):
        """Starts the program again with the same folders, display and server, once the
        previous one has ended; the event log goes on in the same file."""
        if self.process.poll() is None:
            raise CheckFailed("restart while the program still runs")
        self.launch()

    def start_window_manager(self):
        """Openbox with its stock settings, for scenarios about activation, minimising and
        full screen, which only a window manager carries out."""
        config = self.work / "wm-config"
        config.mkdir()
        self.window_manager = subprocess.Popen(
            ["openbox", "--sm-disable"],
            env={**os.environ, "DISPLAY": self.display, "XDG_CONFIG_HOME": str(config)},
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL,
            preexec_fn=die_with_parent)
        managing = poll(lambda: "window id #" in self.x(
            ["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"]), 30, interval=0.1)
        if not managing:
            raise RuntimeError("the window manager did not start")

    @property
    def scenario_folder(self):
        return HERE / "scenarios" / self.name

    def stop(self):
        for process in (self.process, *reversed(self.helpers), self.window_manager, self.xvfb):
            if process and process.poll() is None:
                process.kill()
                process.wait(timeout=10)
        if self.server:
            self.server.stop()
        for file in ("stdout", "stderr"):
            if hasattr(self, file):
                getattr(self, file).close()

    # -- the program's processes

    def descendants(self, name_prefix=None, root=None, children_only=False):
        """`ProcessInfo`s of the processes below `root` (the program if None); see descendants."""
        return descendants(self.process.pid if root is None else root, name_prefix, children_only)

    def process_info(self, pid):
        return process_info(pid)

    def process_running(self, pid, name=None):
        """Whether `pid` is a process that has not ended (a zombie has) and, with `name`, still
        has that name (not a pid used again by another process)."""
        info = process_info(pid)
        return info is not None and info.state != "Z" and name in (None, info.name)

    # -- checks

    def check(self, condition, description, detail=""):
        if condition:
            self.passed += 1
            self.report(f"ok - {self.name}: {description}")
        else:
            self.failed += 1
            self.report(f"FAIL - {self.name}: {description}" + (f" ({detail})" if detail else ""))
        return condition

    def expect_equal(self, actual, expected, description):
        return self.check(actual == expected, description,
                          f"expected {expected!r}, got {actual!r}")

    def require(self, value, description):
        """Like check, but stops the scenario when it fails (later checks depend on it)."""
        if not self.check(probe_found(value), description):
            raise CheckFailed(description)
        return value

    # -- waiting on real signals, each with a bound

    def wait_result(self, name, timeout=30):
        """The first result the page POSTed under this name, or None."""
        def find():
            return next((r for r in self.server.results if r.get("name") == name), None)
        return self.server.wait(find, timeout)

    def wait_served(self, path, timeout=30):
        return self.server.wait(lambda: True if path in self.server.served else None, timeout)

    def events(self):
        if not self.event_log.exists():
            return []
        return [json.loads(line) for line in self.event_log.read_text().splitlines() if line]

    def poll(self, probe, timeout, interval=0.05):
        return poll(probe, timeout, interval)

    def wait_event(self, name, timeout=30, where=lambda event: True):
        return self.poll(lambda: next(
            (e for e in self.events() if e["event"] == name and where(e)), None), timeout)

    def wait_exit(self, timeout=30):
        try:
            self._exit_status = self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            return None
        return self._exit_status

    def wait_window(self, timeout=30):
        """The id of the mapped window titled "Tessaline"."""
        def find():
            out = self.x(["xdotool", "search", "--onlyvisible", "--name", "^Tessaline$"])
            ids = out.split()
            return int(ids[0]) if ids else None
        return self.poll(find, timeout, interval=0.1)

    # -- acting on the window

    def x(self, command):
        result = subprocess.run(command, env={**os.environ, "DISPLAY": self.display},
                                capture_output=True, text=True, timeout=30)
        return result.stdout

    def focus(self, window):
        self.x(["xdotool", "windowfocus", "--sync", str(window)])

    def key(self, window, keys):
        self.focus(window)
        self.x(["xdotool", "key", "--clearmodifiers", keys])

    def click(self, window, x, y):
        self.x(["xdotool", "mousemove", "--window", str(window), str(x), str(y), "click", "1"])

    def active_window(self):
        """The window the window manager names active, or None."""
        value = self.x(["xprop", "-root", "_NET_ACTIVE_WINDOW"]).rpartition("#")[2].strip()
        return int(value.split(",")[0], 16) if value.startswith("0x") else None

    def about_windows(self):
        """The ids of the visible windows titled About Tessaline."""
        return [int(w) for w in self.x(["xdotool", "search", "--onlyvisible", "--name",
                                        "^About Tessaline$"]).split()]

    def open_about(self, window):
        """Opens About from the keyboard: F10 opens the first menu, whose first item is About.
        Keys typed before the menu is mapped would go to the page, so the popup is waited for
        first. The about dialog's window ids, or None."""
        def visible_windows():
            return set(self.x(["xdotool", "search", "--onlyvisible", "--class",
                               "tessaline"]).split())

        before = visible_windows()
        self.key(window, "F10")
        self.require(self.poll(lambda: (visible_windows() - before) or None, 15, interval=0.1),
                     "F10 opens the first menu")
        self.x(["xdotool", "key", "Down", "Return"])
        return self.poll(lambda: self.about_windows() or None, 15, interval=0.1)

    def close_as_window_manager(self, window):
        if not send_wm_delete(self.display, window):
            self.require(False, "the window is still there to be closed")

    def window_info(self, window):
        """xwininfo's fields as a dict: 'Absolute upper-left X' -> '360', ..."""
        info = {}
        for line in self.x(["xwininfo", "-id", str(window)]).splitlines():
            key, sep, value = line.strip().partition(":")
            if sep:
                info[key.strip()] = value.strip()
        return info

    def xprop(self, window, *properties):
        return self.x(["xprop", "-id", str(window), *properties])

    def stderr_text(self):
        self.stderr.flush()
        return (self.work / "stderr.txt").read_text(errors="replace")

    def expect_one_wrong_key_line(self, received):
        """Exactly one standard-error line for a request whose invoke key did not match, showing
        the received value as a JSON string."""
        lines = [line for line in self.stderr_text().splitlines()
                 if "invoke key did not match" in line]
        self.expect_equal(len(lines), 1, "one standard-error line for the wrong key")
        self.check(lines and f'"{received}"' in lines[0], "the line shows the received value",
                   lines[0] if lines else "")


def load_scenario(folder):
    spec = importlib.util.spec_from_file_location(f"scenario_{folder.name}",
                                                  folder / "scenario.py")
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def private_display_sockets():
    """An empty folder for the X displays' sockets, seen by this run alone."""
    folder = Path("/tmp/.X11-unix")
    folder.mkdir(mode=0o1777, exist_ok=True)
    subprocess.run(["mount", "-t", "tmpfs", "-o", "mode=1777", "tmpfs", str(folder)], check=True)


def isolate_network():
    """Re-runs the runner in a network namespace of its own, when the system allows one, so
    that its port 3001 and X display sockets cannot meet another run's. Without one the run
    shares the machine's network: it says so, and ends at once if port 3001 is taken, as the
    development build's page location cannot move to another port."""
    if os.environ.get("TESSALINE_E2E_NETNS"):
        if os.environ.pop("TESSALINE_E2E_MOUNTNS", None):
            private_display_sockets()
        return
    if not shutil.which("unshare"):
        refused = "unshare is not installed"
    else:
        # With a mount namespace too, the displays' socket files are the run's own as well: a
        # sandboxed web process, in a network namespace of its own, reaches its display only
        # through them, and runs side by side would otherwise replace each other's.
        for namespaces in (["--net", "--mount", "--propagation", "private"], ["--net"]):
            probe = subprocess.run(["unshare", *namespaces, "true"], capture_output=True,
                                   text=True)
            if probe.returncode == 0:
                os.environ["TESSALINE_E2E_NETNS"] = "1"
                if "--mount" in namespaces:
                    os.environ["TESSALINE_E2E_MOUNTNS"] = "1"
                os.execvp("unshare", ["unshare", *namespaces, "--", sys.executable, *sys.argv])
        refused = probe.stderr.strip() or f"unshare --net exited with {probe.returncode}"
    print(f"WARNING: no network namespace of its own ({refused}); this run shares the "
          f"machine's network and needs 127.0.0.1:{PORT} free", file=sys.stderr, flush=True)
    try:
        with socket.socket() as sock:
            # As the loopback server binds it: a connection of an earlier run still closing
            # does not count.
            sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
            sock.bind(("127.0.0.1", PORT))
            sock.listen()
    except OSError as error:
        sys.exit(f"port {PORT} on 127.0.0.1 is taken ({error.strerror}): the loopback server "
                 f"cannot serve the development build's http://localhost:{PORT}/desktop; "
                 f"stop what holds it, or run where unshare --net is allowed")


def loopback_up():
    """A new network namespace starts with its loopback interface down."""
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as sock:
        request = struct.pack("16sH", b"lo", 0)
        flags = struct.unpack("16sH", fcntl.ioctl(sock, 0x8913, request))[1]  # SIOCGIFFLAGS
        fcntl.ioctl(sock, 0x8914, struct.pack("16sH", b"lo", flags | 0x1))  # SIOCSIFFLAGS, IFF_UP


def main():
    isolate_network()
    if os.environ.get("TESSALINE_E2E_NETNS"):
        loopback_up()
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("binary", help="path to a development build of tessaline")
    parser.add_argument("scenarios", nargs="*", help="scenario names (default: all)")
    parser.add_argument("--keep", action="store_true", help="keep each run's folder")
    args = parser.parse_intermixed_args()

    binary = str(Path(args.binary).resolve())
    if not os.access(binary, os.X_OK):
        print(f"not an executable: {binary}", file=sys.stderr)
        return 2
    folders = sorted(p for p in (HERE / "scenarios").iterdir() if (p / "scenario.py").is_file())
    if args.scenarios:
        folders = [p for p in folders if p.name in args.scenarios]

    passed = failed = skipped = 0
    for folder in folders:
        scenario = load_scenario(folder)
        reason = getattr(scenario, "SANITIZED_SKIP", None) if SANITIZED else None
        if reason:
            print(f"skip - {folder.name}: {reason}", flush=True)
            skipped += 1
            continue
        unchecked = getattr(scenario, "LEAK_CHECK_OFF", None) if SANITIZED else None
        if unchecked:
            print(f"# {folder.name}: leaks not checked: {unchecked}", flush=True)
        started = time.monotonic()
        test = Test(folder.name, binary, scenario, lambda line: print(line, flush=True))
        try:
            test.start()
            test.scenario.run(test)
        except CheckFailed:
            pass
        except Exception:  # a broken scenario is a failure, not the end of the run
            test.check(False, "scenario ran to its end", traceback.format_exc().strip())
        finally:
            test.stop()
        stderr_file = test.work / "stderr.txt"
        stderr = stderr_file.read_text(errors="replace") if stderr_file.exists() else ""
        # Scenarios check exit statuses, but a report from a program the runner killed, or one
        # that exited where no scenario looks, would go unseen.
        report = check_sanitizer_report(test, stderr)
        if test.failed or report:
            print(f"# {folder.name}: program output kept in {test.work}")
            # A report's head says what went wrong; its tail is a legend.
            shown = report.splitlines()[:60] if report else stderr.splitlines()[-30:]
            if stderr.strip():
                print("# stderr:\n" + "\n".join("#   " + l for l in shown))
        elif not args.keep:
            subprocess.run(["rm", "-rf", str(test.work)])
        print(f"# {folder.name}: {time.monotonic() - started:.1f} s", flush=True)
        passed += test.passed
        failed += test.failed

    print(f"{passed} passed, {failed} failed" + (f", {skipped} skipped" if skipped else ""))
    return 1 if failed or not folders else 0


if __name__ == "__main__":
    sys.exit(main())
