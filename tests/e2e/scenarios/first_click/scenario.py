"""Under a window manager, the click that activates the window only activates it; the page
sees the clicks that follow, and a click after activation from the keyboard side at once."""

WINDOW_MANAGER = True


def run(t):
    ready = t.require(t.wait_result("ready"), "the page loaded")
    window = t.require(t.wait_window(), "the window is mapped")
    t.require(t.poll(lambda: t.active_window() == window, 30, interval=0.1),
              "the window manager made the window active")
    menu_height = int(t.window_info(window)["Height"]) - 800
    x, y = round(ready["x"]), round(ready["y"]) + menu_height

    t.x(["xdotool", "mousemove", "--window", str(window), str(x), str(y)])
    t.require(t.wait_result("hover"), "the pointer rests on the page's button")

    def click():
        t.x(["xdotool", "click", "1"])

    # Another client, away from the button, takes the focus.
    t.spawn(["xmessage", "-geometry", "200x80+0+0", "another client"])
    other = t.require(t.poll(lambda: [int(w) for w in t.x(
        ["xdotool", "search", "--onlyvisible", "--class", "Xmessage"]).split()] or None,
        30, interval=0.1), "another client's window is mapped")[0]

    def activate(target):
        t.x(["xdotool", "windowactivate", "--sync", str(target)])
        return t.poll(lambda: t.active_window() == target, 30, interval=0.1)

    def focus_events():
        return [e["event"] for e in t.events() if e["event"] in ("host://focus", "host://blur")]

    t.require(activate(other), "the other client is active")
    t.require(t.poll(lambda: focus_events()[-1:] == ["host://blur"], 30), "Tessaline blurred")

    click()
    t.check(t.poll(lambda: t.active_window() == window, 30, interval=0.1),
            "a click on the page activates Tessaline")
    t.check(t.poll(lambda: focus_events()[-1:] == ["host://focus"], 30),
            "and raises a focus event")
    click()
    t.x(["xdotool", "key", "x"])
    after = t.wait_result("key-x")
    t.expect_equal(after and after["seen"], ["mousedown", "mouseup", "click"],
                   "the activating click did not reach the page; the next one did")

    # Activated without a click (as a task switcher does), the window takes the first click.
    t.require(activate(other), "the other client is active again")
    t.require(activate(window), "Tessaline is activated by the window manager")
    click()
    second = t.wait_result("click-2")
    t.expect_equal(second and second["seen"], ["mousedown", "mouseup", "click"] * 2,
                   "a click on a window already active reaches the page")

    t.close_as_window_manager(window)
    t.expect_equal(t.wait_exit(), 0, "closing the window ends the program with status 0")
