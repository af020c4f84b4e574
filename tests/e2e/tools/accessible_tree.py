#!/usr/bin/python3
"""Reads a program's windows through the accessibility bus, as a screen reader does.

Usage:
  accessible_tree.py PROGRAM tree          the nodes of every window of the program
  accessible_tree.py PROGRAM popup         the items of the popup menu on screen, if any
  accessible_tree.py PROGRAM choose NAME   carries out the popup menu's item named NAME
Output (JSON): `tree`: [{"role", "name", "depth", "showing", "window"}...] in document order
(a closed menu's items are there, not showing; so is the web view's document); `popup`:
{"items": [{"name", "enabled", "submenu"}...]} or null when no popup menu shows; `choose`:
true once the item's action was carried out, false when no such item shows. Needs the
accessibility bus of the session bus the program uses (DBUS_SESSION_BUS_ADDRESS).
"""

import json
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

# A hostile page could make the tree as deep or as wide as it likes: the walk is bounded.
MAX_DEPTH = 40
MAX_NODES = 4000


def states_of(node):
    return node.get_state_set()


def showing(node):
    return states_of(node).contains(Atspi.StateType.SHOWING)


def role_name(node):
    return node.get_role_name()


def program_windows(program):
    desktop = Atspi.get_desktop(0)
    for index in range(desktop.get_child_count()):
        application = desktop.get_child_at_index(index)
        if application is None or application.get_name() != program:
            continue
        for window_index in range(application.get_child_count()):
            window = application.get_child_at_index(window_index)
            if window is not None:
                yield window


def walk(node, depth=0, budget=None):
    """Yields (node, depth) for the nodes under `node`, itself first. Not every container on
    screen says it is showing (the one holding the web view does not), so none is skipped."""
    budget = budget if budget is not None else [MAX_NODES]
    if node is None or depth > MAX_DEPTH or budget[0] <= 0:
        return
    budget[0] -= 1
    yield node, depth
    for index in range(node.get_child_count()):
        yield from walk(node.get_child_at_index(index), depth + 1, budget)


def popup_menu(program):
    """The showing menu that is not under a menu bar: the context menu."""
    for window in program_windows(program):
        for node, _ in walk(window):
            if node.get_role() != Atspi.Role.MENU or not showing(node):
                continue
            parent = node.get_parent()
            # A menu bar's menus are MENU nodes under the MENU_BAR; a popup's parent is its
            # window or nothing.
            if parent is not None and parent.get_role() in (Atspi.Role.MENU_BAR, Atspi.Role.MENU):
                continue
            return node
    return None


def popup_items(menu):
    items = []
    for index in range(menu.get_child_count()):
        item = menu.get_child_at_index(index)
        if item is None or item.get_role() == Atspi.Role.SEPARATOR or not showing(item):
            continue
        items.append({
            "name": item.get_name(),
            "enabled": states_of(item).contains(Atspi.StateType.ENABLED),
            "submenu": item.get_role() == Atspi.Role.MENU,
        })
    return items


def main():
    program, mode = sys.argv[1], sys.argv[2]
    if mode == "tree":
        print(json.dumps([{"role": role_name(node), "name": node.get_name(), "depth": depth,
                           "showing": showing(node), "window": window.get_name()}
                          for window in program_windows(program)
                          for node, depth in walk(window)]))
    elif mode == "popup":
        menu = popup_menu(program)
        print(json.dumps(None if menu is None else {"items": popup_items(menu)}))
    elif mode == "choose":
        menu = popup_menu(program)
        for index in range(menu.get_child_count() if menu is not None else 0):
            item = menu.get_child_at_index(index)
            if item is not None and item.get_name() == sys.argv[3] and showing(item):
                print(json.dumps(item.do_action(0)))
                return
        print(json.dumps(False))
    else:
        sys.exit(f"unknown mode {mode}")


if __name__ == "__main__":
    main()
