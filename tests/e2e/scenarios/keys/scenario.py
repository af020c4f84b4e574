"""Key presses reach the page first; only those it leaves alone reach the menu's shortcuts."""


def run(t):
    t.require(t.wait_result("ready"), "the page loaded")
    window = t.require(t.wait_window(), "the window is mapped")

    def popups():
        return set(t.x(["xdotool", "search", "--onlyvisible", "--class", "tessaline"]).split())

    def close_requests():
        return [e for e in t.events() if e["event"] == "host://close-requested"]

    t.key(window, "ctrl+w")
    t.check(t.wait_event("host://focus"), "the focused window raised a focus event")
    consumed = t.wait_result("consumed")
    t.expect_equal(consumed and consumed["seen"], 1, "the page saw Ctrl+W once")

    # The view hands keys the page left alone to the window one at a time, in the order typed:
    # once F10, typed next, has opened the menu, a Ctrl+W that reached the menu would already
    # have asked to close.
    shown = popups()
    t.key(window, "F10")
    menu = t.poll(lambda: (popups() - shown) or None, 15, interval=0.1)
    t.expect_equal(close_requests(), [], "the Ctrl+W the page consumed raised no close request")
    t.check(t.process.poll() is None, "and left the window open")
    t.require(menu, "F10, typed after it, opens the menu")
    t.x(["xdotool", "key", "Escape"])
    t.require(t.poll(lambda: popups() == shown or None, 15, interval=0.1),
              "Escape closes the menu")

    t.key(window, "ctrl+w")
    t.expect_equal(t.wait_exit(), 0, "a Ctrl+W the page leaves alone closes and ends with 0")
    names = [e["event"] for e in t.events()]
    t.expect_equal([n for n in names if n in ("host://close-requested", "host://destroyed")],
                   ["host://close-requested", "host://destroyed"],
                   "Close Window goes through close-requested and destroyed")
