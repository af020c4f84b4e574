"""Permission requests other than camera and microphone are refused, each without a prompt and
without leaving the page waiting."""

import subprocess

CLIPBOARD_TEXT = "put there by another program"
KINDS = ("notifications", "geolocation", "pointerLock", "clipboard")
REFUSED = {
    "notifications": {"refused": "denied"},
    "geolocation": {"refused": "PERMISSION_DENIED"},
    "pointerLock": {"refused": "pointerlockerror"},
    "clipboard": {"refused": "NotAllowedError"},
}


def run(t):
    t.require(t.wait_result("ready"), "the page loaded")
    window = t.require(t.wait_window(), "the window is mapped")

    # Another program owns the clipboard: the page asks to read what it did not write itself.
    owner = t.spawn(["xclip", "-quiet", "-selection", "clipboard"], stdin=subprocess.PIPE,
                    stderr=subprocess.DEVNULL)
    owner.stdin.write(CLIPBOARD_TEXT.encode())
    owner.stdin.close()
    t.require(t.poll(lambda: t.x(["xclip", "-o", "-selection", "clipboard"]) == CLIPBOARD_TEXT
                     or None, 15, interval=0.1), "another program holds text on the clipboard")

    def visible():
        # With no window manager every top-level window is a child of the root.
        return set(t.x(["xdotool", "search", "--maxdepth", "1", "--onlyvisible", "--name",
                        ".*"]).split())

    shown = visible()
    t.require(str(window) in shown, "the window is among the visible top-level windows")
    t.key(window, "Return")

    def outcome(kind):
        found = t.server.wait(lambda: next((r for r in t.server.results
                                            if r.get("name") == "settled" and r["kind"] == kind),
                                           None), 30)
        return found and found["outcome"]

    for kind in KINDS:
        t.expect_equal(outcome(kind), REFUSED[kind], f"{kind}: refused, and the page is told")
    # Every request has settled by now, so a prompt for any of them would be showing.
    appeared = visible() - shown
    t.check(not appeared, "no prompt or other window appeared",
            "; ".join(repr(t.window_info(int(w))) for w in appeared))
    t.expect_equal(sorted(r["kind"] for r in t.server.results if r.get("name") == "settled"),
                   sorted(KINDS), "each request settled once")

    t.close_as_window_manager(window)
    t.expect_equal(t.wait_exit(), 0, "the program ends normally")
