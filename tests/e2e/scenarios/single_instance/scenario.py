"""One program per user session: a second start while the program runs hands over to it on the
session bus and ends with status 0, and the first presents its window (restored and active even
when it was iconified), as a launcher click would."""

import subprocess
import time

WINDOW_MANAGER = True
SESSION_BUS = True


def run(t):
    t.require(t.wait_result("ready"), "the page loaded")
    window = t.require(t.wait_window(), "the window is mapped")

    def state(prop):
        return t.xprop(window, prop)

    t.x(["xdotool", "windowminimize", "--sync", str(window)])
    t.require(t.poll(lambda: "Iconic" in state("WM_STATE") and t.active_window() != window, 30,
                     interval=0.1), "the first window is iconified and not active")

    with open(t.work / "second-stderr.txt", "wb") as second_stderr:
        started = time.monotonic()
        second = t.spawn([t.binary], stderr=second_stderr)
        try:
            status = second.wait(timeout=30)
        except subprocess.TimeoutExpired:
            status = None
        took = time.monotonic() - started
    # How long it took is shown, not checked: that depends on the machine and its load.
    t.expect_equal(status, 0, f"the second start ends with status 0 (after {took:.2f} s)")
    t.check(t.poll(lambda: "Normal" in state("WM_STATE") and t.active_window() == window, 30,
                   interval=0.1),
            "the first window is restored and active",
            f"{state('WM_STATE')} active={t.active_window()} window={window}")
    visible = t.x(["xdotool", "search", "--onlyvisible", "--name", "^Tessaline$"]).split()
    t.expect_equal(visible, [str(window)], "exactly one window exists")
    said = (t.work / "second-stderr.txt").read_text(errors="replace")
    t.check("already running" not in said, "the second start said nothing: it handed over", said)
    t.expect_equal(sum(r.get("name") == "ready" for r in t.server.results), 1,
                   "the first program's page was not loaded again")
    t.check(t.process.poll() is None, "the first program runs on")

    t.key(window, "ctrl+q")
    t.expect_equal(t.wait_exit(), 0, "the first program then quits with status 0")
