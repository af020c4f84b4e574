"""The window follows the desktop's colour scheme, which a settings portal on a private session
bus publishes: the theme-changed event and the page's prefers-color-scheme."""

import select
import subprocess
from pathlib import Path

TOOL = Path(__file__).resolve().parent.parent.parent / "tools" / "settings_portal.py"
SESSION_BUS = True


def start_portal(t, *arguments):
    portal = t.spawn(["/usr/bin/python3", str(TOOL), *arguments], stdin=subprocess.PIPE,
                     stdout=subprocess.PIPE, text=True)
    t.require(read_line(portal) == "ready", "the settings portal owns its name on the bus")
    return portal


def read_line(portal, timeout=15):
    ready, _, _ = select.select([portal.stdout], [], [], timeout)
    return portal.stdout.readline().strip() if ready else None


def publish(t, portal, scheme):
    portal.stdin.write(f"{scheme}\n")
    portal.stdin.flush()
    t.require(read_line(portal) == f"published {scheme}", f"the portal published {scheme}")


def page_scheme(t, dark, after=0, timeout=15):
    """Waits until the page's latest colour scheme (of those reported after the first `after`
    results) is dark or light."""
    def latest():
        seen = [r for r in t.server.results[after:] if r.get("name") == "scheme"]
        return True if seen and seen[-1]["dark"] == dark else None
    return t.server.wait(latest, timeout)


def themes(t):
    return [(e["payload"], e["target"]) for e in t.events() if e["event"] == "host://theme-changed"]


def prepare(t):
    t.portal = start_portal(t, "1")  # the desktop prefers dark from the start


def run(t):
    main = {"kind": "window", "label": "main"}
    t.check(page_scheme(t, True), "the page starts dark, as the desktop prefers")
    t.require(t.wait_window(), "the window is mapped")
    t.expect_equal(themes(t), [], "starting dark is no change of theme")

    # 2 prefers light, 1 dark, 0 no preference: the toolkit's own light theme decides.
    expected = []
    for scheme, theme in ((2, "light"), (1, "dark"), (0, "light")):
        publish(t, t.portal, scheme)
        expected.append((theme, main))
        t.check(t.poll(lambda: themes(t) == expected or None, 15),
                f"scheme {scheme} raises theme-changed {theme!r} for the main window",
                themes(t))
        t.check(page_scheme(t, theme == "dark"), f"scheme {scheme} makes the page {theme}")

    t.key(t.wait_window(), "ctrl+q")
    t.expect_equal(t.wait_exit(), 0, "the program ends with status 0")

    # A portal that never answers holds nothing up: the page loads, the toolkit decides, and a
    # later change still arrives.
    t.portal.stdin.close()
    t.portal.wait(timeout=15)
    silent = start_portal(t, "--silent", "1")
    before = len(t.server.results)
    t.restart()
    t.check(page_scheme(t, False, after=before), "with a silent portal the page loads, light")
    changes = len(themes(t))
    publish(t, silent, 1)
    t.check(t.poll(lambda: themes(t)[changes:] == [("dark", main)] or None, 15),
            "a change from the silent portal raises theme-changed 'dark'", themes(t)[changes:])
    t.check(page_scheme(t, True, after=before), "and makes the page dark")
    t.key(t.wait_window(), "ctrl+q")
    t.expect_equal(t.wait_exit(), 0, "the program ends with status 0")

    # A portal from before ReadOne is read with Read.
    silent.stdin.close()
    silent.wait(timeout=15)
    old = start_portal(t, "--old", "1")
    before, changes = len(t.server.results), len(themes(t))
    t.restart()
    t.check(page_scheme(t, True, after=before),
            "an older portal's dark preference makes the page dark")
    t.require(t.wait_window(), "the window is mapped")
    t.expect_equal(themes(t)[changes:], [], "starting dark is no change of theme")
    publish(t, old, 2)
    t.check(t.poll(lambda: themes(t)[changes:] == [("light", main)] or None, 15),
            "a change from the older portal raises theme-changed 'light'", themes(t)[changes:])
    t.key(t.wait_window(), "ctrl+q")
    t.expect_equal(t.wait_exit(), 0, "the program ends with status 0")
