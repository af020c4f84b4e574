"""Key presses reach the page first; only those it leaves alone reach the menu's shortcuts."""


def run(t):
    t.require(t.wait_result("ready"), "the page loaded")
    window = t.require(t.wait_window(), "the window is mapped")

    t.key(window, "ctrl+w")
    t.check(t.wait_event("host://focus"), "the focused window raised a focus event")
    consumed = t.wait_result("consumed")
    t.expect_equal(consumed and consumed["seen"], 1, "the page saw Ctrl+W once")
    t.check(t.process.poll() is None, "a Ctrl+W the page consumed leaves the window open")
    t.check(not t.wait_event("host://close-requested", timeout=1),
            "and raises no close request")

    t.key(window, "ctrl+w")
    t.expect_equal(t.wait_exit(), 0, "a Ctrl+W the page leaves alone closes and ends with 0")
    names = [e["event"] for e in t.events()]
    t.expect_equal([n for n in names if n in ("host://close-requested", "host://destroyed")],
                   ["host://close-requested", "host://destroyed"],
                   "Close Window goes through close-requested and destroyed")
