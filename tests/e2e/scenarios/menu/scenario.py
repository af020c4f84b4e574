"""The menu bar is reached from the keyboard; About opens the about dialog."""


def run(t):
    t.require(t.wait_result("ready"), "the page loaded")
    window = t.require(t.wait_window(), "the window is mapped")

    # F10 opens the first menu; its first item is About. Keys typed before the menu is mapped
    # would go to the page, so wait for the popup window first.
    def visible_windows():
        return set(t.x(["xdotool", "search", "--onlyvisible", "--class", "tessaline"]).split())

    before = visible_windows()
    t.key(window, "F10")
    popup = t.poll(lambda: (visible_windows() - before) or None, 15, interval=0.1)
    t.require(popup, "F10 opens the first menu")
    t.x(["xdotool", "key", "Down", "Return"])
    about = t.poll(lambda: t.x(["xdotool", "search", "--onlyvisible", "--name",
                                "^About Tessaline$"]).split() or None, 15, interval=0.1)
    t.check(about, "About opens a dialog titled About Tessaline")
    if about:
        t.key(int(about[0]), "Escape")
        t.check(t.poll(lambda: not t.x(["xdotool", "search", "--onlyvisible", "--name",
                                        "^About Tessaline$"]).strip(), 15, interval=0.1),
                "Escape closes the about dialog")

    t.key(window, "ctrl+q")
    t.expect_equal(t.wait_exit(), 0, "Quit from the keyboard ends the program with status 0")
