"""The main window: title, size, limits, centring, page behaviour, closing as a WM does."""

SCREEN = (1920, 1080)


def run(t):
    t.require(t.wait_result("dialogs-next"), "the page runs up to its dialogs")
    page = t.require(t.wait_result("page"),
                     "the page goes on past alert(), confirm() and prompt() with nobody "
                     "dismissing them, and reports")
    t.expect_equal(page["href"], "http://localhost:3001/desktop", "the development location is loaded")
    t.expect_equal(page["title"], "Changed by the page", "the page changed its own title")
    t.check(page["openReturnedNull"], "window.open returns null")
    dialogs = page["dialogs"]
    t.expect_equal(dialogs["confirm"], False, "confirm() is answered false")
    t.expect_equal(dialogs["prompt"], None, "prompt() is answered null")
    t.expect_equal(page["asset"], {"status": 500, "type": "text/plain",
                                   "body": "asset not found: /app.js"},
                   "host://localhost answers 500 asset not found, readable by the page")
    t.expect_equal((page["width"], page["height"]), (1200, 800), "the page sees 1200x800")

    window = t.require(t.wait_window(), "a window titled Tessaline is mapped")
    t.check("Tessaline" in t.xprop(window, "WM_NAME"), "the title stays Tessaline",
            t.xprop(window, "WM_NAME"))
    t.expect_equal(t.xprop(window, "_NET_WM_NAME").split("=", 1)[-1].strip(), '"Tessaline"',
                   "the UTF-8 title is Tessaline")

    info = t.window_info(window)
    width, height = int(info["Width"]), int(info["Height"])
    menu_height = height - 800
    t.expect_equal(width, 1200, "the window is 1200 wide")
    t.check(0 < menu_height < 80, "the menu bar adds to the 800 high content", height)
    t.expect_equal((int(info["Absolute upper-left X"]), int(info["Absolute upper-left Y"])),
                   ((1920 - 1200) // 2, (1080 - 800) // 2), "the window is centred")
    hints = t.xprop(window, "WM_NORMAL_HINTS")
    t.check(f"program specified minimum size: 800 by {600 + menu_height}" in hints,
            "the minimum size keeps the content at least 800x600", hints)

    resize = t.wait_event("host://resize")
    t.expect_equal(resize and resize["payload"], {"width": 1200, "height": 800},
                   "resize carries the web view's size")
    move = t.wait_event("host://move")
    t.expect_equal(move and move["payload"], {"x": 360, "y": 140},
                   "move carries the window's position")
    names = [e["event"] for e in t.events()]
    created = [n for n in names if n.endswith("-created")]
    t.expect_equal(created, ["host://webview-created", "host://window-created"],
                   "webview-created, then window-created")
    t.expect_equal([e["payload"] for e in t.events() if e["event"].endswith("-created")],
                   [{"label": "main"}, {"label": "main"}], "created payloads name main")

    t.close_as_window_manager(window)
    t.expect_equal(t.wait_exit(), 0, "closing the window ends the program with status 0")
    names = [e["event"] for e in t.events()]
    tail = [n for n in names if n in ("host://close-requested", "host://destroyed")]
    t.expect_equal(tail, ["host://close-requested", "host://destroyed"],
                   "close-requested, then destroyed")
    t.expect_equal(t.stderr_text(), "", "nothing on standard error")
