"""A file dragged onto the window goes to the host: drag events with the paths, none for the page."""

import subprocess
import sys
from pathlib import Path

TOOL = Path(__file__).resolve().parent.parent.parent / "tools" / "drag_source.py"


def run(t):
    t.require(t.wait_result("ready"), "the page loaded")
    window = t.require(t.wait_window(), "the window is mapped")
    dropped = t.work / "dropped file.txt"
    dropped.write_text("dropped")

    source = subprocess.Popen(["/usr/bin/python3", str(TOOL), str(dropped)],
                              env={"DISPLAY": t.display, "NO_AT_BRIDGE": "1",
                                   "PATH": "/usr/bin:/bin"},
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        source_window = t.require(t.poll(lambda: t.x(["xdotool", "search", "--onlyvisible",
                                                      "--name", "^drag source$"]).split() or None,
                                         30, interval=0.1), "the drag source is up")
        t.x(["xdotool", "mousemove", "--window", source_window[0], "100", "100", "mousedown", "1"])
        t.x(["xdotool", "mousemove", "--window", source_window[0], "130", "130"])
        t.x(["xdotool", "mousemove", "--window", str(window), "600", "400"])
        enter = t.wait_event("host://drag-enter", timeout=15)
        t.expect_equal(enter and enter["payload"]["paths"], [str(dropped)],
                       "drag-enter carries the file's path")
        t.x(["xdotool", "mousemove", "--window", str(window), "610", "410"])
        over = t.wait_event("host://drag-over", timeout=15)
        t.check(over and set(over["payload"]) == {"position"}, "drag-over has a position only",
                over)
        t.x(["xdotool", "mouseup", "1"])
        drop = t.wait_event("host://drag-drop", timeout=15)
        t.expect_equal(drop and drop["payload"]["paths"], [str(dropped)],
                       "drag-drop carries the file's path")
        t.check(drop and drop["payload"]["position"]["x"] > 0, "drag-drop has a position", drop)
        t.check(not any(e["event"] == "host://drag-leave" for e in t.events()),
                "a drop is not reported as a leave")
    finally:
        source.kill()
        source.wait()

    t.key(window, "x")
    seen = t.wait_result("seen")
    t.expect_equal(seen and seen["events"], [], "the page saw no drag events")
    t.expect_equal(seen and seen["href"], "http://localhost:3001/desktop",
                   "the page did not navigate to the file")
    t.close_as_window_manager(window)
    t.expect_equal(t.wait_exit(), 0, "the program ends normally")
