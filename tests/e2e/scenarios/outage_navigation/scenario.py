"""The service goes down while the page runs and the page navigates during the outage, first by a
link, then by a form sent with POST. Each time the engine's error page shows, the load is tried
again by itself and the page comes back once the service answers; the form is never sent again
by itself: the page's last document is loaded in its place."""

import time

ORIGIN = "http://localhost:3001"
SECOND = ORIGIN + "/second.html"
FORM = ORIGIN + "/submitted"


def lines_with(t, text):
    return [line for line in t.stderr_text().splitlines() if text in line]


def count_at_least(t, text, count):
    """For t.poll: true once standard error has `count` lines with `text`, else None."""
    return True if len(lines_with(t, text)) >= count else None


def back_on(t, what, path):
    """Starts the service again and waits for the page at `path`; prints how long it took."""
    back_at = time.time() * 1000
    t.start_server()
    ready = t.wait_result("ready", timeout=90)
    t.require(ready, f"{what}: the page loads by itself once the service answers")
    t.expect_equal(ready.get("path"), path, f"{what}: the page shown is {path}")
    t.check(True, f"{what}: service back to page ready in {ready['at'] - back_at:.0f} ms")


def run(t):
    window = t.wait_window()
    t.require(window, "the window shows")
    first = t.wait_result("ready")
    t.require(first and first.get("path") == "/desktop", "the page loads")

    # A link followed while the service is down.
    t.stop_server()
    t.click(window, 400, 400)
    again = f"{SECOND} could not be loaded (no network); trying again in"
    retried = t.poll(lambda: count_at_least(t, again, 2), 30)
    t.require(retried, "the link's load failed and was tried again, twice, by itself")
    back_on(t, "after a link", "/second.html")

    # A form sent while the service is down.
    t.stop_server()
    t.click(window, 400, 400)
    instead = f"{FORM} could not be loaded (no network); loading {SECOND} in 1 s"
    fell_back = t.poll(lambda: count_at_least(t, instead, 1), 30)
    t.require(fell_back, "the form's failure loads the last page in its place")
    retried = t.poll(lambda: count_at_least(t, again, 3), 30)
    t.check(retried, "that load failed too and is tried again by itself")
    back_on(t, "after a form", "/second.html")
    t.expect_equal(t.server.posted.count("/submitted"), 0, "the form was not sent again")

    t.close_as_window_manager(window)
    t.expect_equal(t.wait_exit(), 0, "closing the window ends the program with status 0")
