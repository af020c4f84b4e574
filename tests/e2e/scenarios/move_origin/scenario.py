"""Move positions are measured from the main monitor's top-left corner, which here is not the
screen's: the main monitor is the right-hand 1440x1080 of a 2400x1080 screen. (With no window
manager the toolkit clips that monitor's work area, so the window is not centred on it; the
move payload is what this scenario is about.)"""

SCREEN = (2400, 1080)
MAIN = (960, 0)  # the main monitor's top-left corner on the screen


def prepare(t):
    t.x(["xrandr", "--setmonitor", "*main", f"1440/381x1080/286+{MAIN[0]}+{MAIN[1]}", "screen"])
    t.require("+960+0" in t.x(["xrandr", "--listmonitors"]), "the main monitor is set at 960,0")


def run(t):
    t.require(t.wait_result("ready"), "the page loaded")
    window = t.require(t.wait_window(), "the window is mapped")

    def moves():
        return [e["payload"] for e in t.events() if e["event"] == "host://move"]

    def on_screen():
        info = t.window_info(window)
        return int(info["Absolute upper-left X"]), int(info["Absolute upper-left Y"])

    x, y = on_screen()
    t.check(t.poll(lambda: moves() and moves()[-1] == {"x": x - MAIN[0], "y": y - MAIN[1]}
                   or None, 15),
            f"the first move is the window's screen position {x},{y} less the main monitor's",
            moves())
    # Onto the main monitor, then partly onto the screen left of it: a negative x.
    for screen_x, screen_y, expected in ((1500, 200, {"x": 540, "y": 200}),
                                         (900, 300, {"x": -60, "y": 300})):
        t.x(["xdotool", "windowmove", "--sync", str(window), str(screen_x), str(screen_y)])
        t.expect_equal(on_screen(), (screen_x, screen_y), f"the window is at {screen_x},{screen_y}")
        t.check(t.poll(lambda: moves()[-1] == expected or None, 15),
                f"moved to {screen_x},{screen_y} of the screen, move says {expected}", moves())
    t.close_as_window_manager(window)
    t.expect_equal(t.wait_exit(), 0, "closing the window ends the program with status 0")
