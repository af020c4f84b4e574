"""With no dictionary for the desktop's languages (French here; the test machine has only an
American English one), spell checking is silently absent: the page works, typing in a field
works, the field's context menu offers no suggestion (nor any other language's), and nothing
is printed. The menu is read once through the accessibility bus: reading a second popup menu
makes the toolkit's accessibility bridge print criticals about the first, which has gone."""

import json
import subprocess
from pathlib import Path

TOOL = Path(__file__).resolve().parent.parent.parent / "tools" / "accessible_tree.py"
SESSION_BUS = True
# While a reader reads the popup menu, the toolkit's accessibility bridge leaves GLib strings
# behind (g_strdup in its D-Bus handlers): they come from g_malloc, as the program's own leaks do,
# so no suppression can name them alone. The sanitized run still checks this path for memory
# errors and undefined behaviour.
LEAK_CHECK_OFF = ("the toolkit's accessibility bridge leaks GLib strings while the menu is read, "
                  "which no LeakSanitizer suppression can tell from the program's own")
ENV = {"NO_AT_BRIDGE": "0", "LANGUAGE": "fr_FR", "LC_ALL": "C.UTF-8", "LANG": "C.UTF-8",
       "TESSALINE_LIFECYCLE_TRACE": "1"}
TRACE = "lifecycle: "


def popup(t):
    result = subprocess.run(["/usr/bin/python3", str(TOOL), "com.tessaline.app", "popup"],
                            env=t.env, capture_output=True, text=True, timeout=30)
    return json.loads(result.stdout) if result.returncode == 0 else None


def page_top(t, window):
    return int(t.window_info(window)["Height"]) - t.wait_result("ready")["innerHeight"]


def run(t):
    answered = t.require(t.wait_result("answered"), "the page loaded and its bridge answered")
    t.expect_equal(answered["error"], "Command plugin:app|name not allowed by ACL",
                   "the bridge refuses the command as ever")
    window = t.require(t.wait_window(), "the window is mapped")
    # Spell checking is set up a while after the page showed; the word is typed after that.
    t.require(t.poll(lambda: TRACE + "spelling set" in t.stderr_text(), 30, interval=0.1),
              "spell checking is set up")
    t.key(window, "r")
    for key in ["e", "c", "i", "e", "v", "e", "space"]:
        t.x(["xdotool", "key", key])
    t.check(t.server.wait(lambda: next((r for r in t.server.results if r.get("name") == "note"
                                        and r["value"] == "recieve "), None), 15),
            "a misspelt word typed in the field arrives whole")
    # The field fills the page's top left corner; its first word is under the pointer there.
    t.x(["xdotool", "mousemove", "--window", str(window), "20", str(page_top(t, window) + 10),
         "click", "3"])
    menu = t.require(t.poll(lambda: popup(t), 15, interval=0.2),
                     "a right-click on the word opens a menu")
    # In French: the engine's labels follow the desktop's language. A checked word would add its
    # suggestions and the two spelling items before these.
    t.expect_equal([item["name"] for item in menu["items"]],
                   ["Couper", "Copier", "Coller", "Supprimer", "Sélectionner tout",
                    "Insérer Emoji", "Insérer un caractère de contrôle Unicode"],
                   "the field's menu has its editing items and no spelling items")
    t.x(["xdotool", "key", "Escape"])
    t.key(window, "ctrl+q")
    t.expect_equal(t.wait_exit(), 0, "Quit ends the program with status 0")
    t.expect_equal([line for line in t.stderr_text().splitlines() if not line.startswith(TRACE)],
                   [], "nothing is printed but the development build's trace")
