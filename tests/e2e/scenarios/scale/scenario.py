"""At scale factor 2 sizes and positions in host events are physical pixels."""

SCREEN = (3840, 2160)
ENV = {"GDK_SCALE": "2"}


def run(t):
    ready = t.require(t.wait_result("ready"), "the page loaded")
    t.expect_equal((ready["width"], ready["height"], ready["ratio"]), (1200, 800, 2),
                   "the page has 1200x800 logical pixels at ratio 2")
    resize = t.wait_event("host://resize")
    t.expect_equal(resize and resize["payload"], {"width": 2400, "height": 1600},
                   "the resize payload is doubled")
    window = t.require(t.wait_window(), "the window is mapped")
    info = t.window_info(window)
    t.expect_equal((int(info["Absolute upper-left X"]), int(info["Absolute upper-left Y"])),
                   ((3840 - 2400) // 2, (2160 - 1600) // 2),
                   "centred from a 2400x1600 pixel size")
    move = t.wait_event("host://move")
    t.expect_equal(move and move["payload"], {"x": 720, "y": 280}, "move is in physical pixels")
    hints = t.xprop(window, "WM_NORMAL_HINTS")
    t.check("program specified minimum size: 1600 by" in hints,
            "the minimum width is 800 logical, 1600 physical", hints)
    t.close_as_window_manager(window)
    t.expect_equal(t.wait_exit(), 0, "closing ends the program with status 0")
