"""A page whose web process ends (a crash, the out-of-memory killer, kill -9) is loaded again by
itself, with its bridge; ends soon after a reload wait longer each time (1 s, then 2 s)."""

import os
import signal
import time

REFUSED = "Command plugin:app|name not allowed by ACL"
KILLS = 3


def results(t, name):
    return [r for r in t.server.results if r.get("name") == name]


def run(t):
    def wait_count(name, count, timeout):
        return t.server.wait(lambda: True if len(results(t, name)) >= count else None, timeout)

    t.require(wait_count("answered", 1, 30), "the page loaded and its command was answered")
    gaps = []
    for kill in range(1, KILLS + 1):
        pids = [p.pid for p in t.descendants("WebKitWebProces")]
        t.require(pids, f"kill {kill}: the page's web process is found")
        killed_at = time.time() * 1000
        for pid in pids:
            os.kill(pid, signal.SIGKILL)
        back = wait_count("answered", kill + 1, 10 + 2 ** kill)
        t.check(back, f"kill {kill}: the page is back and a refused command is answered")
        if not back:
            break
        t.expect_equal(results(t, "answered")[kill].get("error"), REFUSED,
                       f"kill {kill}: the new document's bridge works")
        gaps.append(results(t, "loaded")[kill]["at"] - killed_at)
        # How long the page took to come back is shown, not checked beyond the delays below.
        t.check(t.process.poll() is None,
                f"kill {kill}: the program is still running (the page was back after "
                f"{gaps[-1]:.0f} ms)")
    if len(gaps) == KILLS:
        # The first end reloads at once; the next ones, within a minute of their reload, wait
        # 1 s and then 2 s before loading again.
        t.check(gaps[1] >= 1000, "the second reload waited at least 1 s", f"{gaps[1]:.0f} ms")
        t.check(gaps[2] >= 2000, "the third reload waited at least 2 s", f"{gaps[2]:.0f} ms")
        t.check(gaps[2] > gaps[1], "the delay grows", f"{gaps}")
    lines = [line for line in t.stderr_text().splitlines() if "web process ended" in line]
    t.expect_equal(len(lines), KILLS, "one line on standard error for each end")
    t.check(all("crashed" in line for line in lines), "each line gives the reason", lines)
    window = t.wait_window()
    t.close_as_window_manager(window)
    t.expect_equal(t.wait_exit(), 0, "closing the window ends the program with status 0")
