"""The bridge and the global page API as the page's first script sees them; real clicks on a
new-window link and on a drag region."""


def refusal(command):
    return f"Command {command} not allowed by ACL"


READ_ONLY = {"writable": False, "enumerable": False, "configurable": False}
MODULES = ["app", "core", "dpi", "event", "image", "menu", "mocks", "path", "tray", "webview",
           "webviewWindow", "window"]


def check_bridge(t, found):
    t.expect_equal(found["isHost"], True, "isHost is true")
    t.expect_equal(found["isHostDescriptor"]["writable"], False, "isHost is read-only")
    t.expect_equal((found["internalsDescriptor"]["writable"],
                    found["internalsDescriptor"]["configurable"]), (False, False),
                   "__HOST_INTERNALS__ is a read-only, non-configurable property of window")
    t.expect_equal(found["replaceInternals"], {"threw": "TypeError"},
                   "replacing __HOST_INTERNALS__ throws in strict code")
    t.check(found["internalsUnchanged"], "and leaves it in place")
    t.expect_equal(found["metadata"],
                   {"currentWindow": {"label": "main"}, "currentWebview": {"label": "main"}},
                   "metadata labels the window and the web view main")
    t.expect_equal(found["path"], {"sep": "/", "delimiter": ":"}, "path constants of the platform")
    t.expect_equal(found["pathFrozen"]["writable"], False, "plugins.path is read-only")
    t.expect_equal(found["pattern"], {"pattern": "brownfield"}, "the security pattern")
    t.check(found["patternFrozen"], "the security pattern is frozen")


def check_members(t, members):
    for name, member in members.items():
        t.expect_equal(member["descriptor"], READ_ONLY,
                       f"{name} is read-only, not enumerable, not configurable")
        t.expect_equal(
            (member["sloppyAssign"], member["sloppyDelete"], member["strictAssign"],
             member["strictDelete"], member["unchanged"]),
            ({"returned": True}, {"returned": False}, {"threw": "TypeError"},
             {"threw": "TypeError"}, True),
            f"{name} survives assignment and delete, which throw in strict code")


def check_api(t, found, settled):
    t.expect_equal(found["apiKeys"], MODULES, "__HOST__ has its twelve modules")
    t.expect_equal([m["name"] for m in found["modules"]
                    if not (m["frozen"] and m["nullPrototype"])], [],
                   "every module is frozen with a null prototype")
    t.check(found["iife"], "__HOST_IIFE__ is the same object")
    t.expect_equal(found["shellDescriptor"], READ_ONLY, "shell is read-only and not enumerable")
    t.expect_equal(found["shellMembers"], ["Child", "Command", "EventEmitter", "open"],
                   "the shell module's members")
    t.expect_equal(found["currentWindow"], {"label": "main", "callbacksAdded": 0},
                   "getCurrentWindow() is labelled main and sends no command")
    t.expect_equal(found["pathFunctions"], {"sep": "/", "delimiter": ":", "callbacksAdded": 0},
                   "sep() and delimiter() answer without a command")
    t.expect_equal(found["getNameCallbacksAdded"], 2,
                   "a command registers its two callbacks (the no-command checks can fail)")
    t.expect_equal(found["mockIPC"], {"threw": "TypeError"}, "mockIPC throws a TypeError")
    t.check(found["mockIPCLeftInvoke"], "and leaves invoke unchanged")
    t.expect_equal(found["onceCallback"],
                   {"calls": 1, "registered": False, "warnings": 1, "warningNamesId": True},
                   "a once callback runs once; the second runCallback only warns, naming the id")

    t.expect_equal(settled.get("crashed"), None, "the page's asynchronous checks ran to the end")
    t.expect_equal(settled.get("print"), {"rejected": refusal("plugin:webview|print")},
                   "print() is refused")
    t.expect_equal(settled.get("getName"), {"rejected": refusal("plugin:app|name")},
                   "app.getName() is refused")
    t.expect_equal(settled.get("listen"), {"rejected": refusal("plugin:event|listen")},
                   "event.listen() is refused")
    t.expect_equal(settled.get("listenHandlerCalls"), 0, "the refused listener was never called")
    t.expect_equal(settled.get("shellOpen"), {"rejected": refusal("plugin:shell|open")},
                   "shell.open() is refused")
    t.expect_equal(settled.get("execute"),
                   {"rejected": refusal("plugin:shell|execute"), "argsFrozen": True},
                   "Command.execute() is refused and leaves args frozen")
    t.check(found["windowReturned"], "new Window('w2') returns a window at once")
    t.expect_equal(settled.get("windowError"),
                   {"errors": [{"event": "host://error", "id": -1,
                                "payload": refusal("plugin:window|create")}],
                    "createdEvents": 0},
                   "the refused create raises one local host://error, never host://created")


def visible_windows(t):
    return t.x(["xdotool", "search", "--onlyvisible", "--pid", str(t.process.pid)]).split()


def run(t):
    checks = t.require(t.wait_result("checks"), "the page reported its checks")
    found, settled = checks["found"], checks["settled"]
    check_bridge(t, found)
    check_members(t, found["members"])
    check_api(t, found, settled)
    t.expect_equal(checks["unhandled"], [], "no unhandled rejection before the clicks")

    window = t.require(t.wait_window(), "the window is mapped")
    info = t.window_info(window)
    place = (info["Absolute upper-left X"], info["Absolute upper-left Y"],
             info["Width"], info["Height"])
    menu_height = int(info["Height"]) - checks["innerHeight"]
    ratio = checks["ratio"]

    def click(point):
        t.click(window, round(point["x"] * ratio), round(point["y"] * ratio) + menu_height)

    click(checks["link"])
    clicked = t.require(t.wait_result("link-click"), "the page saw a real click on the link")
    t.check(clicked["defaultPrevented"], "the Link Handler prevented the click's default action")
    rejection = t.wait_result("unhandled-1")
    t.expect_equal(rejection and (rejection["reason"], rejection["after"]),
                   (refusal("plugin:shell|open"), "link"),
                   "the click leaves the shell open refusal as an unhandled rejection")

    click(checks["drag"])
    pressed = t.require(t.wait_result("drag-mousedown"), "the page saw a real press on the region")
    t.expect_equal((pressed["button"], pressed["detail"]), (0, 1), "a single primary press")
    t.check(pressed["defaultPrevented"], "the press on the drag region is default-prevented")
    t.expect_equal(pressed["reachedWindow"], 0, "and its propagation stopped before the window")
    rejection = t.wait_result("unhandled-2")
    t.expect_equal(rejection and (rejection["reason"], rejection["after"]),
                   (refusal("plugin:window|start_dragging"), "drag"),
                   "the press leaves the start_dragging refusal as an unhandled rejection")

    info = t.window_info(window)
    t.expect_equal((info["Absolute upper-left X"], info["Absolute upper-left Y"],
                    info["Width"], info["Height"]), place, "the window neither moved nor resized")
    t.expect_equal(pressed["href"], "http://localhost:3001/desktop", "the window did not navigate")
    t.expect_equal({r.get("token") for r in t.server.results}, {checks["token"]},
                   "every report came from the first document")
    t.expect_equal(t.server.served.count("/desktop"), 1, "the page was loaded once")
    t.expect_equal(visible_windows(t), [str(window)], "no other window was opened")

    t.close_as_window_manager(window)
    t.expect_equal(t.wait_exit(), 0, "closing the window ends the program with status 0")
    t.expect_equal(t.stderr_text(), "", "nothing on standard error")
