"""Closing the window, Quit, or SIGTERM while large command bodies are being read and parsed
ends the program with status 0 (and, in the sanitized run, no report). How long the ending takes
is not checked here: under a sanitizer or on a loaded machine it varies too much."""

import signal


def resident_kib(pid):
    try:
        with open(f"/proc/{pid}/status") as status:
            for line in status:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
    except OSError:
        return None
    return None


ENDINGS = ["close", "quit", "sigterm"]


def run(t):
    for runs, ending in enumerate(ENDINGS, start=1):
        if runs > 1:
            t.restart()
        ready = t.server.wait(
            lambda: True if sum(r.get("name") == "ready" for r in t.server.results) >= runs
            else None, 30)
        t.require(ready, f"{ending}: the page loaded")
        window = t.require(t.wait_window(), f"{ending}: the window is mapped")
        before = resident_kib(t.process.pid)
        # The first body is in the program once its memory grew by as much.
        arrived = t.poll(lambda: (resident_kib(t.process.pid) or 0) - before > 30 * 1024, 30)
        t.check(arrived, f"{ending}: a 30 MiB body reached the program")
        if ending == "close":
            t.close_as_window_manager(window)
        elif ending == "quit":
            t.key(window, "ctrl+q")
        else:
            t.process.send_signal(signal.SIGTERM)
        t.expect_equal(t.wait_exit(), 0, f"{ending}: the program ends with status 0")
