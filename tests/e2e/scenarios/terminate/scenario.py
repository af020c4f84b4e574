"""The system's request to end the program (SIGTERM) is a quit: exit steps, status 0."""

import signal


def run(t):
    t.require(t.wait_result("ready"), "the page loaded")
    t.require(t.wait_event("host://window-created"), "the window was created")
    t.process.send_signal(signal.SIGTERM)
    t.expect_equal(t.wait_exit(), 0, "SIGTERM ends the program with status 0")
    names = [e["event"] for e in t.events()]
    t.check("host://close-requested" not in names, "no close request is raised", names)
