"""Quit ends the program with status 0 and no close request; so does the system's request."""


def run(t):
    t.require(t.wait_result("ready"), "the page loaded")
    window = t.require(t.wait_window(), "the window is mapped")
    t.key(window, "ctrl+q")
    t.expect_equal(t.wait_exit(), 0, "Ctrl+Q ends the program with status 0")
    names = [e["event"] for e in t.events()]
    t.check("host://window-created" in names, "the event log was written", names)
    t.check("host://close-requested" not in names and "host://destroyed" not in names,
            "Quit raises neither close-requested nor destroyed", names)
