"""The session bus ends under the running program (a session restart, a crashed bus daemon):
the window stays and works, one line on standard error says so, and from then on the per-user
lock keeps the session at one program: a start that cannot reach the old bus, and one that
becomes the name's owner on a new bus, both say it is already running and end with status 0."""

import subprocess
import threading

SESSION_BUS = True
REFUSED = "Command plugin:app|name not allowed by ACL"
ALREADY_RUNNING = "Tessaline is already running"
BUS_LINE = "Tessaline: the session bus closed"

bus_gone = threading.Event()


def hold_until_bus_gone():
    # Answered once the runner has ended the bus; a bounded hold, so the page never hangs.
    if bus_gone.wait(timeout=120):
        return 200, {"Content-Type": "text/plain"}, "gone"
    return 504, {"Content-Type": "text/plain"}, "the runner never ended the bus"


ROUTES = {"/bus-gone": hold_until_bus_gone}


def second_start(t, name, env):
    """Starts the binary again with `env`; its status (None if it did not end) and its
    standard-error lines."""
    path = t.work / f"{name}-stderr.txt"
    with open(path, "wb") as stderr:
        process = t.spawn([t.binary], env=env, stderr=stderr)
        try:
            status = process.wait(timeout=30)
        except subprocess.TimeoutExpired:
            status = None
    return status, path.read_text(errors="replace").splitlines()


def bus_lines(t):
    return [line for line in t.stderr_text().splitlines() if "session bus" in line]


def run(t):
    t.require("DBUS_SESSION_BUS_ADDRESS" in t.env, "the run has a session bus")
    t.require(t.wait_result("ready"), "the page loaded")
    window = t.require(t.wait_window(), "the window is mapped")

    t.stop_session_bus()
    said = t.poll(lambda: bus_lines(t) or (t.process.poll() is not None and ["<ended>"]), 30)
    t.check(t.process.poll() is None, "the program runs on once the bus has ended",
            f"status {t.process.poll()}")
    t.require(t.process.poll() is None, "the program is still there to check")
    t.check(said and said[0].startswith(BUS_LINE), "one line on standard error says so",
            repr(said))

    bus_gone.set()
    answered = t.wait_result("answered")
    t.check(answered and answered.get("error") == REFUSED,
            "the page still works: a command sent after the bus ended is answered", answered)

    status, lines = second_start(t, "no-bus", t.env)
    t.expect_equal(status, 0, "a start that cannot reach the ended bus ends with status 0")
    t.expect_equal(lines, [ALREADY_RUNNING], "it says the program is already running")

    new_bus = t.start_session_bus()
    status, lines = second_start(t, "new-bus", {**t.env, "DBUS_SESSION_BUS_ADDRESS": new_bus})
    t.expect_equal(status, 0, "a start on a new session bus ends with status 0")
    t.expect_equal(lines, [ALREADY_RUNNING], "it too says the program is already running")

    visible = t.x(["xdotool", "search", "--onlyvisible", "--name", "^Tessaline$"]).split()
    t.expect_equal(visible, [str(window)], "exactly one window exists")
    t.expect_equal(sum(r.get("name") == "ready" for r in t.server.results), 1,
                   "the page was loaded once")
    t.expect_equal(len(bus_lines(t)), 1, "the bus's end was said once")

    t.close_as_window_manager(window)
    t.expect_equal(t.wait_exit(), 0, "closing the window ends the program with status 0")
