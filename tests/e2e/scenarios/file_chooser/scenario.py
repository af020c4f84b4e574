"""A file input opens the system's open dialog; cancelling chooses nothing; a chosen file is read
by the page and uploaded, from inside the sandbox too (the file is outside what it sees)."""

# GTK's file chooser leaves GLib allocations behind: GLib's first quark block, which it drops on
# purpose once the chooser takes it past 2048 quarks, and the GError of a cancelled file query.
# Both come from g_malloc, as the program's own leaks do: no suppression can name them alone. The
# sanitized run still checks this path for memory errors and undefined behaviour.
LEAK_CHECK_OFF = ("GTK's file chooser leaks GLib allocations (the first quark block, a GError) "
                  "that no LeakSanitizer suppression can tell from the program's own")


def dialog(t):
    return t.poll(lambda: t.x(["xdotool", "search", "--onlyvisible", "--name",
                               "^Select Files?$"]).split() or None, 15, interval=0.1)


def run(t):
    ready = t.require(t.wait_result("ready"), "the page loaded")
    window = t.require(t.wait_window(), "the window is mapped")
    menu_height = int(t.window_info(window)["Height"]) - 800
    x, y = int(ready["x"]), int(ready["y"]) + menu_height

    t.click(window, x, y)
    chooser = t.require(dialog(t), "clicking the input opens the open dialog")
    t.check("Select Files" in t.xprop(int(chooser[0]), "WM_NAME"),
            "the dialog allows several files for a multiple input")
    t.key(int(chooser[0]), "Escape")
    cancelled = t.wait_result("cancelled")
    t.expect_equal(cancelled and cancelled["files"], 0, "cancelling gives the page no files")
    # The page hears of the cancel before the dialog has let go of the pointer; a click in
    # between would be lost.
    t.require(t.poll(lambda: not t.x(["xdotool", "search", "--onlyvisible", "--name",
                                      "^Select Files?$"]).strip(), 15, interval=0.1),
              "the cancelled dialog closes")

    chosen_file = t.work / "chosen.txt"
    chosen_file.write_text("chosen")
    t.click(window, x, y)
    chooser = t.require(dialog(t), "the dialog opens again")
    # Keys typed while the location entry is still taking focus can be lost, and the entry
    # selects what it holds when it gets focus: if confirming fails, select it all again and
    # retype. Return may first take the entry's completion, then confirm the dialog.
    chosen = None
    for _ in range(3):
        t.key(int(chooser[0]), "ctrl+l")
        t.x(["xdotool", "type", "--delay", "20", str(chosen_file)])
        for _ in range(2):
            t.x(["xdotool", "key", "Return"])
            chosen = t.wait_result("chosen", timeout=5)
            if chosen:
                break
        if chosen:
            break
    t.expect_equal(chosen and chosen["names"], ["chosen.txt"], "confirming hands the file over")
    t.expect_equal(chosen and chosen["contents"], ["chosen"], "the page reads the chosen file")
    t.expect_equal(chosen and chosen["uploaded"], 204, "and uploads it as a form")
    upload = t.wait_result("upload")
    t.check(upload and 'filename="chosen.txt"' in upload["raw"] and "\r\n\r\nchosen\r\n" in upload["raw"],
            "the upload holds the file's name and content", upload and upload["raw"][:300])

    t.close_as_window_manager(window)
    t.expect_equal(t.wait_exit(), 0, "the program ends normally")
