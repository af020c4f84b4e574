"""The service answers its page with 502, 503 or 504 while it is deployed: the service's own
error page shows, and the page is asked for again by itself, after the back-off's delay or the
delay the answer's Retry-After gives, until the service answers it."""

import threading
import time

# The answers to the first requests for the page, then the page itself: (status, Retry-After,
# the delay expected before the next request, in seconds). The back-off goes 1 s, 2 s, 4 s by
# attempt; a Retry-After replaces the delay of its own attempt.
ANSWERS = [
    (503, None, 1),
    (502, "3", 3),
    (504, None, 4),
]
UNAVAILABLE = """<!doctype html>
<html><head><meta charset="utf-8"><title>Deploying</title>
<script src="/common/report.js"></script></head>
<body><p>Back soon</p>
<script>report("unavailable", {{ attempt: {attempt}, at: Date.now() }});</script>
</body></html>"""
READY = """<!doctype html>
<html><head><meta charset="utf-8"><title>Ready</title>
<script src="/common/report.js"></script></head>
<body><p>The page</p>
<script>window.addEventListener("load", () => report("ready", { at: Date.now() }));</script>
</body></html>"""

asked = []  # when each request for the page came, in ms
asked_lock = threading.Lock()


def desktop():
    with asked_lock:
        asked.append(time.time() * 1000)
        attempt = len(asked)
    headers = {"Content-Type": "text/html; charset=utf-8"}
    if attempt > len(ANSWERS):
        return 200, headers, READY
    status, retry_after, _ = ANSWERS[attempt - 1]
    if retry_after is not None:
        headers["Retry-After"] = retry_after
    return status, headers, UNAVAILABLE.format(attempt=attempt)


ROUTES = {"/desktop": desktop}


def run(t):
    window = t.wait_window()
    t.require(window, "the window shows")
    ready = t.wait_result("ready", timeout=60)
    t.require(ready, "the page loads by itself once the service answers it")
    shown = sorted(r["attempt"] for r in t.server.results if r.get("name") == "unavailable")
    t.expect_equal(shown, [1, 2, 3], "the service's own error page showed after each answer")
    lines = [line for line in t.stderr_text().splitlines() if " answered " in line]
    t.expect_equal(lines, [
        f"Tessaline: http://localhost:3001/desktop answered {status}; trying again in {delay} s"
        for status, _, delay in ANSWERS], "one line on standard error per answer, with its delay")
    with asked_lock:
        times = list(asked)
    t.expect_equal(len(times), len(ANSWERS) + 1, "the page was asked for once per answer")
    for (status, retry_after, delay), before, after in zip(ANSWERS, times, times[1:]):
        gap = after - before
        given = f"Retry-After {retry_after}" if retry_after else "no Retry-After"
        # Only the lower bound is a property of the program; the gap itself is shown.
        t.check(gap >= delay * 1000, f"after {status} with {given} the next request waited at "
                f"least {delay} s ({gap:.0f} ms)")
    t.check(True, f"service answering to page ready in {ready['at'] - times[-1]:.0f} ms")
    t.close_as_window_manager(window)
    t.expect_equal(t.wait_exit(), 0, "closing the window ends the program with status 0")
