"""One program per user session without a session bus: a second start finds the per-user lock
held, says so in one line on standard error and ends with status 0, before the engine starts."""

import os
import subprocess

LINE = "Tessaline is already running"


def engine_processes(t):
    """The pids of every engine process started for this run (its XDG folders)."""
    found = []
    marker = str(t.work).encode()
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/cmdline", "rb") as cmdline:
                if b"WebKit" not in cmdline.read().split(b"\0")[0]:
                    continue
            with open(f"/proc/{entry}/environ", "rb") as environ:
                if marker not in environ.read():
                    continue
        except OSError:
            continue
        found.append(int(entry))
    return found


def run(t):
    t.check("DBUS_SESSION_BUS_ADDRESS" not in t.env, "the run has no session bus")
    t.require(t.wait_result("ready"), "the page loaded")
    window = t.require(t.wait_window(), "the window is mapped")
    first = t.process.pid

    with open(t.work / "second-stderr.txt", "wb") as second_stderr:
        second = t.spawn([t.binary], stderr=second_stderr)
        children = set()
        # Engine processes are the second's children while it runs; after, they would be orphans.
        while second.poll() is None:
            engine = engine_processes(t)
            # A web process's parent is the sandbox's launcher, which the program started.
            below = {p.pid for p in t.descendants(root=second.pid)}
            children |= {pid for pid in engine if pid in below}
            try:
                second.wait(timeout=0.02)
            except subprocess.TimeoutExpired:
                pass
            if len(children) > 0:
                break
        try:
            status = second.wait(timeout=30)
        except subprocess.TimeoutExpired:
            status = None
    t.expect_equal(status, 0, "the second start ends with status 0")
    said = (t.work / "second-stderr.txt").read_text(errors="replace").splitlines()
    t.expect_equal(said, [LINE], "it says so in one line on standard error")
    t.expect_equal(sorted(children), [], "it started no engine process of its own")
    engine = engine_processes(t)
    below = {p.pid for p in t.descendants(root=first)}
    strays = [pid for pid in engine if pid not in below]
    t.expect_equal(strays, [], "every engine process of the run is the first program's")
    visible = t.x(["xdotool", "search", "--onlyvisible", "--name", "^Tessaline$"]).split()
    t.expect_equal(visible, [str(window)], "exactly one window exists")
    t.check(t.process.poll() is None, "the first program runs on")

    t.close_as_window_manager(window)
    t.expect_equal(t.wait_exit(), 0, "the first program then ends with status 0")
