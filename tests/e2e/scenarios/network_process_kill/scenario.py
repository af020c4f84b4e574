"""The engine's network process is killed while the page's first load waits for its answer: the
load ends in the engine's internal-error page, and is tried again by itself as a load that
failed for the network is; the page then loads."""

import os
import signal
import threading
import time

first_asked = threading.Event()
release_first = threading.Event()
asked_lock = threading.Lock()
asked = [0]


def desktop():
    with asked_lock:
        asked[0] += 1
        attempt = asked[0]
    if attempt == 1:
        # Held until the network process that asked has been killed.
        first_asked.set()
        release_first.wait(60)
    return 200, {"Content-Type": "text/html; charset=utf-8"}, READY


READY = """<!doctype html>
<html><head><meta charset="utf-8"><title>Ready</title>
<script src="/common/report.js"></script></head>
<body><p>The page</p>
<script>window.addEventListener("load", () => report("ready", { at: Date.now() }));</script>
</body></html>"""

ROUTES = {"/desktop": desktop}


def run(t):
    try:
        t.require(first_asked.wait(30), "the first load reached the service")
        pids = [p.pid for p in t.descendants("WebKitNetworkPr", children_only=True)]
        t.require(pids, "the engine's network process is found")
        killed_at = time.time() * 1000
        for pid in pids:
            os.kill(pid, signal.SIGKILL)
    finally:
        release_first.set()
    ready = t.wait_result("ready", timeout=60)
    t.require(ready, "the page loads by itself after the network process was killed")
    t.check(True, f"network process killed to page ready in {ready['at'] - killed_at:.0f} ms")
    with asked_lock:
        t.expect_equal(asked[0], 2, "the page was asked for again once")
    line = ("Tessaline: http://localhost:3001/desktop could not be loaded (an internal error of "
            "the engine); trying again in 1 s")
    t.expect_equal([text for text in t.stderr_text().splitlines() if text.startswith("Tessaline: ")],
                   [line], "one line on standard error says why and when it is tried again")
    window = t.wait_window()
    t.close_as_window_manager(window)
    t.expect_equal(t.wait_exit(), 0, "closing the window ends the program with status 0")
