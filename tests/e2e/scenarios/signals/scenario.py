"""SIGTERM, SIGINT and SIGHUP at any moment of the program's life are a quit: from the first
moment of main, through start-up, in the running loop and during the exit steps, the program
runs its exit steps exactly once and ends with status 0. The development build's lifecycle
trace ("lifecycle: main", "lifecycle: exit steps begin/end") shows the moments and the steps."""

import os
import signal
import time

LAUNCH = False
ENV = {"TESSALINE_LIFECYCLE_TRACE": "1"}

# (what, signal, delay after the "main" line). The delays only vary the moment: nothing is
# asserted about time.
AFTER_MAIN = [
    ("at main", signal.SIGTERM, 0),
    ("10 ms after main", signal.SIGINT, 0.01),
    ("40 ms after main", signal.SIGTERM, 0.04),
    ("150 ms after main", signal.SIGHUP, 0.15),
    ("400 ms after main", signal.SIGTERM, 0.4),
]


def pending(pid):
    """The signals pending for the process or any of its threads, as a bit mask."""
    mask = 0
    try:
        tasks = os.listdir(f"/proc/{pid}/task")
    except FileNotFoundError:
        return 0
    for task in tasks:
        try:
            with open(f"/proc/{pid}/task/{task}/status") as status:
                for line in status:
                    if line.startswith(("SigPnd:", "ShdPnd:")):
                        mask |= int(line.split()[1], 16)
        except FileNotFoundError:
            pass
    return mask


def run(t):
    state = {"offset": 0, "ready": 0}

    def lines():
        return t.stderr_text()[state["offset"]:].splitlines()

    def start(what, **options):
        state["offset"] = len(t.stderr_text())
        t.launch(**options)

    def ended(what):
        status = t.wait_exit()
        t.expect_equal(status, 0, f"{what}: status 0")
        if status is None:  # the next run needs the folders to itself
            t.process.kill()
            t.process.wait()
        steps = lines()
        counts = (steps.count("lifecycle: exit steps begin"),
                  steps.count("lifecycle: exit steps end"))
        t.check(counts == (1, 1), f"{what}: the exit steps ran once, to their end",
                f"{counts} in {steps[-8:]}")

    # Sent before exec while blocked: pending until main unblocks it, its very first moment.
    what = "pending at exec"
    start(what, blocked_signals={signal.SIGTERM})
    t.process.send_signal(signal.SIGTERM)
    ended(what)

    for what, sent, delay in AFTER_MAIN:
        start(what)
        t.require(t.poll(lambda: "lifecycle: main" in lines(), 30), f"{what}: main ran")
        time.sleep(delay)
        t.process.send_signal(sent)
        ended(what)

    def page_loaded():
        return sum(r.get("name") == "ready" for r in t.server.results) > state["ready"]

    what = "at the first paint"
    state["ready"] = sum(r.get("name") == "ready" for r in t.server.results)
    start(what)
    t.require(t.server.wait(lambda: True if page_loaded() else None, 30), f"{what}: page loaded")
    t.require(t.wait_window(), f"{what}: the window is mapped")
    t.process.send_signal(signal.SIGTERM)
    ended(what)

    # The exit steps held open until told to go on; signals of every kind arrive meanwhile.
    what = "during the exit steps"
    hold = t.work / "exit-steps-hold"
    os.mkfifo(hold)
    t.env["TESSALINE_EXIT_STEPS_HOLD"] = str(hold)
    state["ready"] = sum(r.get("name") == "ready" for r in t.server.results)
    start(what)
    t.require(t.server.wait(lambda: True if page_loaded() else None, 30), f"{what}: page loaded")
    t.process.send_signal(signal.SIGTERM)
    t.require(t.poll(lambda: "lifecycle: exit steps held" in lines(), 30),
              f"{what}: the exit steps are under way")
    quits = (signal.SIGTERM, signal.SIGINT, signal.SIGHUP)
    bits = sum(1 << (s - 1) for s in quits)
    for sent in quits:
        t.process.send_signal(sent)
    # Taken by the process (handled, or fatal) before the steps are let go.
    t.poll(lambda: t.process.poll() is not None or not pending(t.process.pid) & bits, 30)
    if t.process.poll() is None:
        with open(hold, "w") as release:
            release.write("go\n")
    ended(what)
