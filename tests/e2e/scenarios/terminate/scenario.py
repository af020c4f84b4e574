"""The system's requests to end the program are a quit: exit steps, status 0, no close request.
SIGTERM comes from a service manager or kill, SIGHUP from a terminal or session that closed."""

import signal

SIGNALS = [signal.SIGTERM, signal.SIGHUP]


def run(t):
    logged = 0  # the event log goes on across runs: each run reads its own lines
    for runs, sent in enumerate(SIGNALS, start=1):
        name = sent.name
        if runs > 1:
            t.restart()

        def this_run():
            return [e["event"] for e in t.events()[logged:]]

        loaded = t.server.wait(
            lambda: True if sum(r.get("name") == "ready" for r in t.server.results) >= runs
            else None, 30)
        t.require(loaded, f"{name}: the page loaded")
        t.require(t.poll(lambda: "host://window-created" in this_run(), 30),
                  f"{name}: the window was created")
        t.process.send_signal(sent)
        t.expect_equal(t.wait_exit(), 0, f"{name} ends the program with status 0")
        t.check("host://close-requested" not in this_run(), f"{name}: no close request is raised",
                this_run())
        logged = len(t.events())
