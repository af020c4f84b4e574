"""Under a window manager, the menu's shortcuts do what they say in the real window: copy,
select all, undo and redo in the page; minimise and full screen on the window. The page sees
every key first, and a key it consumes never reaches the menu."""

WINDOW_MANAGER = True


def run(t):
    t.require(t.wait_result("ready"), "the page loaded with its paragraph selected")
    window = t.require(t.wait_window(), "the window is mapped")
    t.require(t.poll(lambda: t.active_window() == window, 30, interval=0.1),
              "the window manager made the window active")

    def results(name):
        return [r for r in t.server.results if r.get("name") == name]

    def wait_for(name, where):
        return t.server.wait(lambda: next((r for r in results(name) if where(r)), None), 30)

    def clipboard():
        return t.x(["xclip", "-o", "-selection", "clipboard"])

    # Editing, in the page's selection and in a text field.
    t.key(window, "ctrl+c")
    t.check(t.wait_result("copied"), "Ctrl+C copies in the page")
    t.expect_equal(t.poll(lambda: clipboard() or None, 30), "Copied from the page",
                   "the clipboard holds the page's selection")
    t.require(t.wait_result("field-focused"), "the page's text field has the focus")
    t.x(["xdotool", "type", "--delay", "20", "abc"])
    t.require(wait_for("input", lambda r: r["value"] == "abc"), "typing reaches the field")
    t.key(window, "ctrl+z")
    undone = wait_for("input", lambda r: r["inputType"] == "historyUndo")
    t.expect_equal(undone and undone["value"], "", "Ctrl+Z undoes the typing")
    t.key(window, "ctrl+shift+z")
    redone = wait_for("input", lambda r: r["inputType"] == "historyRedo")
    t.expect_equal(redone and redone["value"], "abc", "Ctrl+Shift+Z redoes it")
    t.key(window, "ctrl+a")
    selected = wait_for("select", lambda r: True)
    t.expect_equal(selected and (selected["start"], selected["end"]), (0, 3),
                   "Ctrl+A selects all of the field")

    # The window. A consumed key is followed by a key that acts, so its own effect, if it had
    # one, would show by the time the second one's does.
    def state(prop):
        return t.xprop(window, prop)

    t.key(window, "F11")
    t.require(wait_for("keydown", lambda r: r["key"] == "F11" and r["consumed"]),
              "the page consumed F11")
    t.key(window, "ctrl+m")
    t.check(t.poll(lambda: "Iconic" in state("WM_STATE"), 30, interval=0.1),
            "Ctrl+M minimises the window (WM_STATE Iconic)", state("WM_STATE"))
    t.check("_NET_WM_STATE_HIDDEN" in state("_NET_WM_STATE"), "and it is hidden",
            state("_NET_WM_STATE"))
    t.check("_NET_WM_STATE_FULLSCREEN" not in state("_NET_WM_STATE"),
            "the F11 the page consumed did not reach the menu", state("_NET_WM_STATE"))

    t.x(["xdotool", "windowactivate", "--sync", str(window)])
    t.require(t.poll(lambda: "Normal" in state("WM_STATE") and t.active_window() == window, 30,
                     interval=0.1), "the window is restored and active")
    t.key(window, "ctrl+m")
    t.require(wait_for("keydown", lambda r: r["key"] == "m" and r["consumed"]),
              "the page consumed Ctrl+M")
    t.key(window, "F11")
    t.check(t.poll(lambda: "_NET_WM_STATE_FULLSCREEN" in state("_NET_WM_STATE"), 30,
                   interval=0.1), "F11 makes the window full screen", state("_NET_WM_STATE"))
    t.check("Normal" in state("WM_STATE"), "the Ctrl+M the page consumed did not minimise",
            state("WM_STATE"))
    t.key(window, "F11")
    t.check(t.poll(lambda: "_NET_WM_STATE_FULLSCREEN" not in state("_NET_WM_STATE"), 30,
                   interval=0.1), "F11 again leaves full screen", state("_NET_WM_STATE"))

    # Reports may arrive out of order; the page numbers them.
    seen = [(r["key"], r["ctrl"], r["shift"])
            for r in sorted(results("keydown"), key=lambda r: r["order"])
            if (r["ctrl"] or r["key"] == "F11") and r["key"] not in ("Control", "Shift")]
    t.expect_equal(seen, [("c", True, False), ("z", True, False), ("z", True, True),
                          ("a", True, False), ("F11", False, False), ("m", True, False),
                          ("m", True, False), ("F11", False, False), ("F11", False, False)],
                   "the page saw every one of these keys")

    t.key(window, "ctrl+q")
    t.expect_equal(t.wait_exit(), 0, "Quit ends the program with status 0")
