"""The menu bar is reached from the keyboard; About opens the about dialog."""


def run(t):
    t.require(t.wait_result("ready"), "the page loaded")
    window = t.require(t.wait_window(), "the window is mapped")

    about = t.open_about(window)
    t.check(about, "About opens a dialog titled About Tessaline")
    if about:
        t.key(about[0], "Escape")
        t.check(t.poll(lambda: not t.about_windows(), 15, interval=0.1),
                "Escape closes the about dialog")

    t.key(window, "ctrl+q")
    t.expect_equal(t.wait_exit(), 0, "Quit from the keyboard ends the program with status 0")
