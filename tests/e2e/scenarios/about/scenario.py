"""About opens the desktop's standard about dialog with the About data only; it is not modal,
so the page and the menu's shortcuts keep working while it is open."""

import json
import subprocess
from pathlib import Path

TOOL = Path(__file__).resolve().parent.parent.parent / "tools" / "dialog_contents.py"
SESSION_BUS = True
ENV = {"NO_AT_BRIDGE": "0"}  # the dialog's contents are read through the accessibility bus


def dialog(t):
    # The accessibility bus names the application by its program name.
    result = subprocess.run(["/usr/bin/python3", str(TOOL), "com.tessaline.app", "About Tessaline"],
                            env=t.env, capture_output=True, text=True, timeout=30)
    found = json.loads(result.stdout) if result.returncode == 0 else None
    return found if found and found["found"] else None


def run(t):
    t.require(t.wait_result("ready"), "the page loaded")
    window = t.require(t.wait_window(), "the window is mapped")

    about = t.require(t.open_about(window), "About opens a dialog titled About Tessaline")

    contents = t.require(t.poll(lambda: dialog(t), 15, interval=0.2),
                         "the dialog is in the accessibility tree")
    t.expect_equal(contents["texts"], ["Tessaline", "0.1.0"],
                   "the dialog shows the name and the version, and no copyright")
    # An empty image reports its size as -1 x -1.
    t.expect_equal([size for size in contents["images"] if min(size) > 0], [],
                   "the dialog shows no logo, nor a missing-image glyph in its place")
    t.check(not contents["modal"], "the dialog is not modal")
    t.check("_NET_WM_STATE_MODAL" not in t.xprop(about[0], "_NET_WM_STATE"),
            "the dialog's window is not marked modal", t.xprop(about[0], "_NET_WM_STATE"))

    t.key(window, "x")
    t.check(t.server.wait(lambda: next((r for r in t.server.results
                                        if r.get("name") == "key" and r["key"] == "x"), None), 15),
            "the page gets keys while the dialog is open")
    t.key(window, "ctrl+q")
    t.expect_equal(t.wait_exit(), 0, "Ctrl+Q quits with status 0 while the dialog is open")
