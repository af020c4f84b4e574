"""A screen reader's view: the window read through the accessibility bus shows the menu bar's
menus and items and the page's heading, paragraph, link, button and labelled field, each by
name and role."""

import json
import subprocess
from pathlib import Path

TOOL = Path(__file__).resolve().parent.parent.parent / "tools" / "accessible_tree.py"
SESSION_BUS = True
ENV = {"NO_AT_BRIDGE": "0"}


def tree(t):
    result = subprocess.run(["/usr/bin/python3", str(TOOL), "com.tessaline.app", "tree"],
                            env=t.env, capture_output=True, text=True, timeout=30)
    nodes = json.loads(result.stdout) if result.returncode == 0 else []
    # The page's part of the tree comes from the web process, once it has laid the page out.
    return nodes if any(node["role"] == "heading" for node in nodes) else None


def under(nodes, role):
    """The nodes below the first node of `role`, up to the next node at its depth or above."""
    start = next((at for at, node in enumerate(nodes) if node["role"] == role), None)
    if start is None:
        return []
    depth = nodes[start]["depth"]
    below = []
    for node in nodes[start + 1:]:
        if node["depth"] <= depth:
            break
        below.append(node)
    return below


def run(t):
    t.require(t.wait_result("ready"), "the page loaded")
    t.require(t.wait_window(), "the window is mapped")
    nodes = t.require(t.poll(lambda: tree(t), 30, interval=0.3),
                      "the window and its page are in the accessibility tree")
    t.expect_equal([(node["role"], node["name"]) for node in nodes[:1]],
                   [("frame", "Tessaline")], "the window is a frame named Tessaline")

    bar = under(nodes, "menu bar")
    t.expect_equal([node["name"] for node in bar if node["depth"] == bar[0]["depth"]],
                   ["Tessaline", "File", "Edit", "View", "Window"] if bar else [],
                   "the menu bar shows its menus by name")
    items = {node["name"] for node in bar if node["role"] == "menu item"}
    for name in ["About Tessaline", "Quit Tessaline", "Close Window", "Undo", "Copy", "Paste",
                 "Toggle Full Screen", "Minimize"]:
        t.check(name in items, f"the menu bar has the menu item {name!r}", sorted(items))

    page = under(nodes, "document web")
    found = {(node["role"], node["name"]) for node in page}
    for role, name in [("heading", "Inbox"), ("link", "Read the guide"), ("push button", "Compose"),
                       ("entry", "Search messages")]:
        t.check((role, name) in found, f"the page shows a {role} named {name!r}", sorted(found))
    t.check(any(node["role"] == "paragraph" for node in page), "the page shows its paragraph")
