"""The service cannot be reached when the program starts (autostart before the network is up):
the engine's error page shows, and the page loads by itself once the service answers."""

SERVER_LATE = True
RETRY_LINE = "could not be loaded (no network); trying again"


def run(t):
    window = t.wait_window()
    t.require(window, "the window shows while the service cannot be reached")
    retried = t.poll(lambda: t.stderr_text().count(RETRY_LINE) >= 2, 30)
    t.check(retried, "the load failed and was tried again, twice, by itself")
    t.check(t.process.poll() is None, "the program is still running")
    t.start_server()
    t.check(t.wait_result("ready", timeout=30), "the page loads once the service answers")
    t.close_as_window_manager(window)
    t.expect_equal(t.wait_exit(), 0, "closing the window ends the program with status 0")
