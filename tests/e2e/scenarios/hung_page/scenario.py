"""While the page does not answer (a script that never returns, or its web process stopped),
Quit and Close Window still end the program: a shortcut typed before the engine reports the
page unresponsive is carried out at the report, one typed after it at once, and Quit chosen
from the menu bar with the mouse works too. Each case ends with status 0 and leaves no web
process behind."""

import os
import signal
import threading
import time

WINDOW_MANAGER = True

NOT_ANSWERING = "Tessaline: the page does not answer"

# (hang, when the shortcut is typed, what is typed or chosen)
# "held": typed to the stuck page before the engine reports it; "after": typed once the report
# is on standard error (a plain key typed first makes the engine notice).
CASES = [
    ("busy", "held", "ctrl+q"),
    ("busy", "held", "ctrl+w"),
    ("busy", "after", "ctrl+q"),
    ("busy", "after", "ctrl+w"),
    ("stopped", "held", "ctrl+q"),
    ("stopped", "held", "ctrl+w"),
    ("stopped", "after", "ctrl+q"),
    ("stopped", "after", "ctrl+w"),
    ("stopped", "after", "menu bar Quit"),
]

current = {"kind": "busy", "stuck": threading.Event(), "release": threading.Event()}


def case_route():
    return 200, {"Content-Type": "text/plain"}, current["kind"]


def hang_route():
    current["stuck"].set()
    # Held until the scenario has typed its key; bounded, so the server always ends.
    current["release"].wait(30)
    return 200, {"Content-Type": "text/plain"}, "go on"


ROUTES = {"/case": case_route, "/hang": hang_route}


def not_answering_lines(t):
    return [line for line in t.stderr_text().splitlines() if line == NOT_ANSWERING]


def choose_quit_from_menu_bar(t, window):
    """Clicks the first menu's title, then its last item, Quit, with the mouse."""
    def popups():
        return set(t.x(["xdotool", "search", "--onlyvisible", "--class", "tessaline"]).split())

    shown = popups() | {str(window)}
    t.click(window, 20, 10)
    opened = t.poll(lambda: (popups() - shown) or None, 15, interval=0.1)
    if not t.check(opened, "a click on the menu bar opens the first menu"):
        return
    menu = int(sorted(opened)[0])
    height = int(t.window_info(menu).get("Height", "0"))
    t.click(menu, 30, height - 10)


def run_case(t, number, hang, when, typed):
    name = f"{hang} page, {typed} {'before' if when == 'held' else 'after'} the report"
    lines_before = len(not_answering_lines(t))
    events_before = len(t.events())
    current.update(kind=hang, stuck=threading.Event(), release=threading.Event())
    if number > 0:
        t.restart()
    pids = []
    try:
        ready = t.server.wait(lambda: next(iter(
            [r for r in t.server.results if r.get("name") == "ready"][number:]), None), 30)
        t.require(ready and ready["kind"] == hang, f"{name}: the page loaded")
        window = t.require(t.wait_window(), f"{name}: the window is mapped")
        t.require(t.poll(lambda: t.active_window() == window, 30, interval=0.1),
                  f"{name}: the window manager made the window active")
        pids = t.require(
            t.poll(lambda: [p.pid for p in t.descendants("WebKitWebProces")] or None, 30),
            f"{name}: the page's web process is found")
        if hang == "busy":
            t.require(current["stuck"].wait(30), f"{name}: the page is stuck in its script")
        else:
            for pid in pids:
                os.kill(pid, signal.SIGSTOP)
        play_case(t, name, when, typed, window, pids, lines_before, events_before)
    finally:
        current["release"].set()
        if t.process.poll() is None:
            t.process.kill()
            t.wait_exit(30)
        for pid in pids:
            if t.process_running(pid):
                os.kill(pid, signal.SIGKILL)


def play_case(t, name, when, typed, window, pids, lines_before, events_before):
    stderr_lines_before = len(t.stderr_text().splitlines())
    def report_seen():
        return len(not_answering_lines(t)) > lines_before or None

    if when == "after":
        t.key(window, "a")
        current["release"].set()
        t.check(t.poll(report_seen, 30),
                f"{name}: the engine's report is on standard error ({NOT_ANSWERING!r})")
    pressed = time.monotonic()
    if typed == "menu bar Quit":
        choose_quit_from_menu_bar(t, window)
    else:
        t.key(window, typed)
    current["release"].set()
    status = t.wait_exit(30)
    took = time.monotonic() - pressed
    if not t.check(status is not None, f"{name}: the program ends (waited 30 s)"):
        return
    what = "key" if typed.startswith("ctrl") else "click"
    t.expect_equal(status, 0, f"{name}: status 0, {took:.2f} s after the {what}")
    if when == "held":
        t.check(report_seen(), f"{name}: the page was reported as not answering first")
    left = t.poll(lambda: not any(t.process_running(pid) for pid in pids), 30)
    t.check(left, f"{name}: no web process is left behind ({time.monotonic() - pressed:.2f} s "
                  f"after the {what})", [pid for pid in pids if t.process_running(pid)])
    aborted = [line for line in t.stderr_text().splitlines()[stderr_lines_before:]
               if "WebKitWebProcess" in line and "ERROR" in line]
    t.expect_equal(aborted, [], f"{name}: the engine did not have to abort its web process")
    names = [e["event"] for e in t.events()[events_before:]]
    closed = [n for n in names if n in ("host://close-requested", "host://destroyed")]
    expected = ["host://close-requested", "host://destroyed"] if typed == "ctrl+w" else []
    t.expect_equal(closed, expected, f"{name}: close events as the item says")


def run(t):
    for number, (hang, when, typed) in enumerate(CASES):
        run_case(t, number, hang, when, typed)
