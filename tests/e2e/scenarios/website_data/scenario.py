"""Website data is persistent: cookies and storage survive a restart."""


def run(t):
    first = t.require(t.wait_result("run 1"), "the first run stored its data")
    t.expect_equal(first, {"name": "run 1", "cookie": False, "storage": False},
                   "the first run starts with no data")
    window = t.require(t.wait_window(), "the window is mapped")
    t.close_as_window_manager(window)
    t.require(t.wait_exit() == 0, "the first run ended")

    t.restart()
    second = t.require(t.wait_result("run 2"), "the second run loaded")
    t.expect_equal(second, {"name": "run 2", "cookie": True, "storage": True},
                   "the cookie and local storage were kept")
    window = t.require(t.wait_window(), "the window is mapped again")
    t.close_as_window_manager(window)
    t.expect_equal(t.wait_exit(), 0, "the second run ends normally")
