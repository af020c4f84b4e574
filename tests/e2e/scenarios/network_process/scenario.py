"""The engine's network process (which serves the page's loads, IndexedDB and localStorage) is
killed while the page runs, three times: the page's storage works again each time, in the
document shown or in the one loaded again, and what it writes then is read back."""

import json
import os
import signal
import threading
import time

KILLS = 3
NETWORK_PROCESS = "WebKitNetworkPr"  # all 15 bytes the kernel keeps of the name
kills_done = [0]
killed = [threading.Event() for _ in range(KILLS + 1)]


def round_route():
    return 200, {"Content-Type": "application/json"}, json.dumps(
        {"round": kills_done[0], "rounds": KILLS})


def killed_route(number):
    def answer():
        # Held until the kill, bounded so that a server thread never stays for good.
        killed[number].wait(120)
        return 200, {"Content-Type": "application/json"}, json.dumps({"killed": number})
    return answer


ROUTES = {"/round": round_route,
          **{f"/killed/{number}": killed_route(number) for number in range(1, KILLS + 1)}}


def ended(process):
    """Whether a network process is gone, or a zombie still named so."""
    return process is None or (process.state, process.name) == ("Z", NETWORK_PROCESS)


def stored(t, round_number):
    return [r for r in t.server.results if r.get("name") == "stored" and r["round"] == round_number]


def whole(report, round_number):
    """The round's writes and reads went through: IndexedDB holds every value written so far (a
    completed transaction is on disk), localStorage at least the round's own value. localStorage
    values written shortly before a kill may be lost with the process, which writes them to disk
    a moment later; how many were kept is shown."""
    expected = [f"round-{n}" for n in range(round_number + 1)]
    return (report["idb"] == "ok" and report["ls"] == "ok" and report["idbKeys"] == expected
            and f"round-{round_number}" in report["lsKeys"])


def run(t):
    def wait_whole(round_number, timeout):
        return t.server.wait(
            lambda: next((r for r in stored(t, round_number) if whole(r, round_number)), None),
            timeout)

    t.require(wait_whole(0, 30), "the page stored its first values in IndexedDB and localStorage")
    for kill in range(1, KILLS + 1):
        pids = t.poll(lambda: [p.pid for p in t.descendants(NETWORK_PROCESS, children_only=True)
                              if p.state != "Z"], 30)
        t.require(pids, f"kill {kill}: the engine's network process is found")
        killed_at = time.time() * 1000
        for pid in pids:
            os.kill(pid, signal.SIGKILL)
        t.require(t.poll(lambda: all(ended(t.process_info(pid))
                                     for pid in pids), 10),
                  f"kill {kill}: the network process ended")
        kills_done[0] = kill
        killed[kill].set()
        back = wait_whole(kill, 30 + 2 ** kill)
        failed = [r for r in stored(t, kill) if not whole(r, kill)]
        t.check(back, f"kill {kill}: the page's storage works again: what it writes is read back",
                f"reports: {stored(t, kill)}")
        if not back:
            break
        # The time is shown, not checked: it includes the reload's back-off (0, 1, 2 s).
        t.check(t.process.poll() is None,
                f"kill {kill}: the program still runs (storage back {back['at'] - killed_at:.0f} ms "
                f"after the kill; {len(failed)} failed attempt(s) in the document before; localStorage "
                f"kept {back['lsKeys']})")
    lines = [line for line in t.stderr_text().splitlines() if "network process ended" in line]
    t.expect_equal(len(lines), KILLS, "one line on standard error for each end")
    t.check(lines and all(line.startswith("Tessaline: the engine's network process ended; loading "
                                "http://localhost:3001/desktop again") for line in lines),
            "each line names the page loaded again", lines)

    # What was written after the last kill is on disk: the next run reads it back.
    window = t.require(t.wait_window(), "the window is mapped")
    t.close_as_window_manager(window)
    t.expect_equal(t.wait_exit(), 0, "closing the window ends the program with status 0")
    before = len(stored(t, KILLS))
    t.restart()
    again = t.server.wait(lambda: stored(t, KILLS)[before:] or None, 30)
    t.check(again and whole(again[0], KILLS),
            "the next run reads back every IndexedDB value and the last localStorage one",
            f"{again}")
    window = t.require(t.wait_window(), "the window is mapped again")
    t.close_as_window_manager(window)
    t.expect_equal(t.wait_exit(), 0, "the next run ends with status 0")
