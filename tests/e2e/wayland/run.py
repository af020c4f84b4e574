#!/usr/bin/env python3
"""The development build under a headless Wayland compositor (weston), with GDK_BACKEND=wayland
and no X display: the window's identity as the client tells it to the compositor, the page and
its viewport, the bridge's refusal, a drag region's press, SIGTERM, and no GTK, GDK or GLib
critical on standard error. The page reports to the end-to-end runner's loopback server.

Usage: tests/e2e/wayland/run.sh <development tessaline> [--keep]
"""

import json
import os
import re
import signal
import subprocess
import sys
import tempfile
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent))
import run as e2e  # noqa: E402  the loopback server and the runner's helpers

SOCKET = "tessaline-e2e-wayland"
IDENTIFIER = "com.tessaline.app"
REFUSED = {"error": "Command plugin:window|set_title not allowed by ACL"}
DRAG_REFUSED = ["Command plugin:window|start_dragging not allowed by ACL"]


def start_weston(work, runtime, display):
    """weston on a virtual X display: a compositor with a seat (keyboard and pointer). Its
    headless backend has none, and GTK and the engine then print seat criticals no desktop
    would show."""
    log = open(work / "weston.txt", "wb")
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "XDG_RUNTIME_DIR": str(runtime),
           "DISPLAY": display}
    process = subprocess.Popen(
        ["weston", "--backend=x11-backend.so", "--use-pixman", f"--socket={SOCKET}",
         "--width=1920", "--height=1080", "--idle-time=0", "--no-config"],
        env=env, stdout=log, stderr=log, stdin=subprocess.DEVNULL, preexec_fn=e2e.die_with_parent)
    if not e2e.poll(lambda: (runtime / SOCKET).exists() or process.poll() is not None, 20) \
            or process.poll() is not None:
        process.kill()
        raise RuntimeError("weston did not start: " + (work / "weston.txt").read_text())
    return process


def start_session_bus(work):
    """A private session bus with a settings portal, as a Wayland session has: a confined web
    process asks the desktop's settings portal there (GTK uses portals inside a sandbox) and
    warns without one. The bus's process and address, and the portal's process."""
    read_end, write_end = os.pipe()
    with open(work / "session-bus.txt", "wb") as log:
        process = subprocess.Popen(
            ["dbus-daemon", "--session", "--nofork", "--nosyslog", f"--address=unix:dir={work}",
             f"--print-address={write_end}"], pass_fds=(write_end,), stdout=subprocess.DEVNULL,
            stderr=log, stdin=subprocess.DEVNULL, preexec_fn=e2e.die_with_parent)
    os.close(write_end)
    with os.fdopen(read_end) as pipe:
        address = pipe.readline().strip()
    if not address:
        process.kill()
        raise RuntimeError("dbus-daemon did not start")
    # Its standard input stays open: the portal ends when it closes.
    portal = subprocess.Popen(
        ["/usr/bin/python3", str(HERE.parent / "tools" / "settings_portal.py"), "0"],
        env={**os.environ, "DBUS_SESSION_BUS_ADDRESS": address}, stdin=subprocess.PIPE,
        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
        preexec_fn=e2e.die_with_parent)
    if portal.stdout.readline().strip() != "ready":
        portal.kill()
        process.kill()
        raise RuntimeError("the settings portal did not start")
    return process, address, portal


def program_env(work, runtime):
    env = {key: value for key, value in os.environ.items()
           if not key.startswith(("XDG_", "GDK_", "GTK_", "WEBKIT_", "TESSALINE_", "WAYLAND_",
                                  "DBUS_"))
           and key != "DISPLAY"}
    for folder in ("config", "data", "cache", "state"):
        path = work / folder
        path.mkdir(mode=0o700)
        env[f"XDG_{folder.upper()}_HOME"] = str(path)
    (work / "home").mkdir()
    env.update({
        "HOME": str(work / "home"),
        "XDG_RUNTIME_DIR": str(runtime),
        "WAYLAND_DISPLAY": SOCKET,
        "GDK_BACKEND": "wayland",
        # The client's side of the protocol, written to standard error: what the program told
        # the compositor about its window.
        "WAYLAND_DEBUG": "client",
        "NO_AT_BRIDGE": "1",
        "LIBGL_ALWAYS_SOFTWARE": "1",
        "GTK_THEME": "Adwaita",
        "GSETTINGS_BACKEND": "memory",
        "TESSALINE_EVENT_LOG": str(work / "events.jsonl"),
    })
    return env


def launch(binary, env, work, run):
    with open(work / f"stdout-{run}.txt", "wb") as stdout, \
            open(work / f"stderr-{run}.txt", "wb") as stderr:
        return subprocess.Popen([binary], env=env, cwd=work, stdout=stdout, stderr=stderr,
                                stdin=subprocess.DEVNULL, preexec_fn=e2e.die_with_parent)


def wait_exit(program):
    try:
        return program.wait(timeout=30)
    except subprocess.TimeoutExpired:
        return None


def check_window(checks, server, work, count):
    """The page's report of this start, and what the client told the compositor."""
    result = server.wait(
        lambda: ([r for r in server.results if r.get("name") == "wayland"][count - 1:] or [None])[0],
        60)
    if not checks.check(result is not None, "the page loaded and reported"):
        return False
    checks.equal(result.get("crashed"), None, "the page's checks ran to the end")
    checks.equal(result.get("api"), "object", "the page has the page API")
    checks.equal(result.get("refused"), REFUSED, "the bridge answers a group command with its refusal")
    checks.equal(result.get("viewport"), [1200, 800], "the page sees 1200x800")
    checks.equal(result.get("dragRegion"), DRAG_REFUSED,
                 "a press on a drag region asks for a window drag, refused")
    text = (work / f"stderr-{count}.txt").read_text(errors="replace")
    checks.check(f'set_app_id("{IDENTIFIER}")' in text,
                 f"the window's application id is {IDENTIFIER}")
    checks.check('set_title("Tessaline")' in text, "the window is titled Tessaline")
    # The window's geometry holds the menu bar above the 800-pixel page.
    geometry = [tuple(map(int, m)) for m in re.findall(
        r"xdg_surface@\d+\.set_window_geometry\((-?\d+), (-?\d+), (\d+), (\d+)\)", text)]
    checks.check(geometry and geometry[-1][2] == 1200 and geometry[-1][3] > 800,
                 "the window is 1200 wide and taller than the page: the menu bar",
                 repr(geometry[-1:]))
    return True


def main():
    e2e.isolate_network()
    if os.environ.get("TESSALINE_E2E_NETNS"):
        e2e.loopback_up()
    binary = str(Path(sys.argv[1]).resolve())
    keep = "--keep" in sys.argv[2:]
    work = Path(tempfile.mkdtemp(prefix="tessaline-e2e-wayland-"))
    runtime = work / "runtime"
    runtime.mkdir(mode=0o700)
    checks = e2e.Checks("wayland")
    xvfb, display = e2e.start_xvfb((1920, 1080))
    weston = start_weston(work, runtime, display)
    server = e2e.Server(HERE, {})
    env = program_env(work, runtime)
    bus, env["DBUS_SESSION_BUS_ADDRESS"], portal = start_session_bus(work)
    program = None
    try:
        # First start: the Close Window shortcut, typed on the compositor's seat, closes the
        # window through the menu; the program ends as after its close button.
        program = launch(binary, env, work, 1)
        if check_window(checks, server, work, 1):
            # weston names the X window that shows its output in its log.
            found = re.search(r"x11 output \S+, window id (\d+)",
                              (work / "weston.txt").read_text(errors="replace"))
            if checks.check(found is not None, "the compositor's output window is on the display"):
                subprocess.run(["xdotool", "windowfocus", "--sync", found[1], "key", "ctrl+w"],
                               env={**os.environ, "DISPLAY": display}, timeout=30)
            checks.equal(wait_exit(program), 0, "Close Window ends the program with status 0")
            events = [json.loads(line)["event"] for line in
                      (work / "events.jsonl").read_text().splitlines() if line]
            checks.check("host://destroyed" in events, "the window was closed and destroyed",
                         repr(events[-5:]))
            # The compositor never tells a client where its window is.
            moves = [json.loads(line)["payload"] for line in
                     (work / "events.jsonl").read_text().splitlines() if '"host://move"' in line]
            checks.check(moves and all(move == {"x": 0, "y": 0} for move in moves),
                         "window-moved events carry the origin, the only position GTK knows",
                         repr(moves))
        # Second start: SIGTERM is a quit.
        if program.poll() is None:
            program.kill()
        program = launch(binary, env, work, 2)
        if check_window(checks, server, work, 2):
            program.send_signal(signal.SIGTERM)
            checks.equal(wait_exit(program), 0, "SIGTERM ends the program with status 0")
        for run in (1, 2):
            text = (work / f"stderr-{run}.txt").read_text(errors="replace")
            checks.equal(e2e.glib_criticals(text), [],
                         f"no GTK, GDK or GLib critical or warning on standard error (start {run})")
    finally:
        if program and program.poll() is None:
            program.kill()
            program.wait(timeout=10)
        server.stop()
        for process in (portal, bus, weston, xvfb):
            process.kill()
            process.wait(timeout=10)
    print(f"{checks.passed} passed, {checks.failed} failed")
    if checks.failed or keep:
        print(f"# program output kept in {work}")
    else:
        subprocess.run(["rm", "-rf", str(work)])
    return 1 if checks.failed else 0


if __name__ == "__main__":
    sys.exit(main())
