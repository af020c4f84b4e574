"""A right-click on the page opens the engine's context menu without the items the program
refuses (a second window, a download, the inspector); each item that stays does what it says.
The menu is read, and its items chosen, through the accessibility bus, as a screen reader does;
the clicks and the typing are real input."""

import json
import struct
import subprocess
import zlib
from pathlib import Path

TOOL = Path(__file__).resolve().parent.parent.parent / "tools" / "accessible_tree.py"
SESSION_BUS = True
# While a reader reads the popup menu, the toolkit's accessibility bridge leaves GLib strings
# behind (g_strdup in its D-Bus handlers): they come from g_malloc, as the program's own leaks do,
# so no suppression can name them alone. The sanitized run still checks this path for memory
# errors and undefined behaviour.
LEAK_CHECK_OFF = ("the toolkit's accessibility bridge leaks GLib strings while the menu is read, "
                  "which no LeakSanitizer suppression can tell from the program's own")
WINDOW_MANAGER = True
# The desktop's language is American English, whose dictionary the test machine has.
ENV = {"NO_AT_BRIDGE": "0", "LANGUAGE": "en_US", "LC_ALL": "C.UTF-8", "LANG": "C.UTF-8",
       "TESSALINE_LIFECYCLE_TRACE": "1"}
ORIGIN = "http://localhost:3001"


def png(size=64):
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data
                + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff))
    rows = b"".join(b"\x00" + b"\xc0\x30\x30" * size for _ in range(size))
    header = struct.pack(">IIBBBBB", size, size, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows))
            + chunk(b"IEND", b""))


ROUTES = {"/picture.png": (200, {"Content-Type": "image/png"}, png())}


def tool(t, *arguments):
    result = subprocess.run(["/usr/bin/python3", str(TOOL), "com.tessaline.app", *arguments],
                            env=t.env, capture_output=True, text=True, timeout=30)
    return json.loads(result.stdout) if result.returncode == 0 else None


def clipboard(t, target=None):
    command = ["xclip", "-o", "-selection", "clipboard"]
    return t.x(command + (["-t", target] if target else []))


class Page:
    def __init__(self, t, window, ready):
        self.t = t
        self.window = window
        # The page's top edge in the window: below the menu bar.
        self.top = int(t.window_info(window)["Height"]) - ready["innerHeight"]
        self.spots = ready["spots"]

    def move(self, spot):
        x, y = self.spots[spot]["x"], self.spots[spot]["y"] + self.top
        self.t.x(["xdotool", "mousemove", "--window", str(self.window), str(x), str(y)])

    def menu_at(self, spot):
        """Right-clicks the spot; the menu's items, once it shows."""
        self.move(spot)
        self.t.x(["xdotool", "click", "3"])
        return self.t.poll(lambda: tool(self.t, "popup"), 15, interval=0.2)

    def close_menu(self):
        self.t.x(["xdotool", "key", "Escape"])
        self.t.poll(lambda: tool(self.t, "popup") is None, 15, interval=0.2)

    def choose(self, name):
        self.t.check(tool(self.t, "choose", name), f"{name!r} is chosen from the menu")


def results_named(t, name):
    return [r for r in t.server.results if r.get("name") == name]


# The engine's labels, as this engine version and toolkit give them in English.
OPEN_LINK, COPY_LINK = "Open Link", "Copy Link Location"
COPY_IMAGE, COPY_IMAGE_ADDRESS = "Copy Image", "Copy Image Address"
BACK, FORWARD, STOP, RELOAD = "Back", "Forward", "Stop", "Reload"
EDITING = ["Cut", "Copy", "Paste", "Delete", "Select All", "Insert Emoji",
           "Insert Unicode Control Character"]


def names(menu):
    return [item["name"] for item in menu["items"]] if menu else None


def run(t):
    ready = t.require(t.wait_result("ready"), "the page loaded")
    window = t.require(t.wait_window(), "the window is mapped")
    t.require(ready["picture"] == 64, "the picture loaded")
    page = Page(t, window, ready)

    # What stays for each kind of click: nothing that opens a window or saves a file.
    for spot, expected in [("link", [OPEN_LINK, COPY_LINK]),
                           ("picture", [COPY_IMAGE, COPY_IMAGE_ADDRESS])]:
        menu = t.require(page.menu_at(spot), f"a right-click on the {spot} opens a menu")
        t.expect_equal(names(menu), expected, f"the {spot}'s menu offers only what works")
        page.close_menu()

    # Back, Forward and Stop do nothing before any navigation, while the page is loaded.
    menu = t.require(page.menu_at("background"), "a right-click on the background opens a menu")
    t.expect_equal([(item["name"], item["enabled"]) for item in menu["items"]],
                   [(BACK, False), (FORWARD, False), (STOP, False), (RELOAD, True)],
                   "the background's menu: Back, Forward and Stop disabled, Reload enabled")
    page.close_menu()

    # A selection: a double-click selects the word under the pointer, the paragraph's middle one.
    page.move("chosen")
    t.x(["xdotool", "click", "--repeat", "2", "1"])
    menu = t.require(page.menu_at("chosen"), "a right-click on a selection opens a menu")
    t.expect_equal(names(menu), ["Copy"], "the selection's menu offers Copy alone")
    page.choose("Copy")
    t.check(t.poll(lambda: clipboard(t) == "words", 15, interval=0.2),
            "Copy puts the selected word on the clipboard", clipboard(t))

    # The copy items put what they say on the clipboard.
    for spot, item, expected in [("link", COPY_LINK, f"{ORIGIN}/elsewhere.html"),
                                 ("picture", COPY_IMAGE_ADDRESS, f"{ORIGIN}/picture.png")]:
        t.require(page.menu_at(spot), f"the {spot}'s menu opens again")
        page.choose(item)
        t.check(t.poll(lambda: clipboard(t) == expected, 15, interval=0.2),
                f"{item!r} puts {expected} on the clipboard", clipboard(t))
    t.require(page.menu_at("picture"), "the picture's menu opens again")
    page.choose(COPY_IMAGE)
    t.check(t.poll(lambda: "image/png" in clipboard(t, "TARGETS").split(), 15, interval=0.2),
            "'Copy Image' puts a PNG image on the clipboard", clipboard(t, "TARGETS"))

    # A misspelt word typed in a field: suggestions first, then the editing items. The
    # dictionaries are set up a while after the page showed.
    t.require(t.poll(lambda: "lifecycle: spelling set" in t.stderr_text(), 30, interval=0.1),
              "spell checking is set up")
    page.move("note")
    t.x(["xdotool", "click", "1"])
    t.x(["xdotool", "type", "--delay", "20", "recieve "])
    t.require(t.server.wait(lambda: next((r for r in results_named(t, "note")
                                          if r["value"] == "recieve "), None), 15),
              "the word reached the field")
    menu = t.require(page.menu_at("note"), "a right-click on the misspelt word opens a menu")
    items = names(menu)
    guesses = items[:items.index("Ignore Spelling")] if "Ignore Spelling" in items else []
    t.check("receive" in guesses, "the menu suggests the word's spelling first", items)
    t.expect_equal(items[len(guesses):], ["Ignore Spelling", "Learn Spelling", *EDITING],
                   "then the spelling's and the field's own items, and nothing else")
    page.choose("receive")
    t.check(t.server.wait(lambda: next((r for r in results_named(t, "note")
                                        if r["value"] == "receive "), None), 15),
            "the suggestion replaces the word", results_named(t, "note")[-1:])

    # Open Link loads the link in this window; Back is then enabled and goes back.
    t.require(page.menu_at("link"), "the link's menu opens again")
    page.choose(OPEN_LINK)
    t.require(t.wait_result("elsewhere"), "Open Link loads the link in the window")
    menu = t.require(page.menu_at("background"), "the next page's background opens a menu")
    t.expect_equal([(item["name"], item["enabled"]) for item in menu["items"]],
                   [(BACK, True), (FORWARD, False), (STOP, False), (RELOAD, True)],
                   "after a navigation Back is enabled")
    page.choose(BACK)
    t.check(t.server.wait(lambda: True if len(results_named(t, "ready")) >= 2 else None, 30),
            "Back goes back to the first page")

    t.key(window, "ctrl+q")
    t.expect_equal(t.wait_exit(), 0, "Quit ends the program with status 0")
