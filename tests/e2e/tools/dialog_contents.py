#!/usr/bin/python3
"""Prints, as JSON, what the accessibility tree shows of a program's dialog.

Usage: dialog_contents.py PROGRAM TITLE
Output: {"found": bool, "modal": bool, "texts": [...], "images": [[w, h], ...]}: the texts of
the labels on screen, in order, and the size of each image on screen. Needs the accessibility
bus of the session bus the program uses (DBUS_SESSION_BUS_ADDRESS).
"""

import json
import sys

from accessible_tree import Atspi, program_windows, showing

MAX_DEPTH = 20


def collect(node, found, depth=0):
    if depth > MAX_DEPTH or not showing(node):
        return
    role = node.get_role()
    if role == Atspi.Role.LABEL:
        found["texts"].append(node.get_name())
    elif role in (Atspi.Role.ICON, Atspi.Role.IMAGE):
        size = node.get_image_size()
        found["images"].append([size.x, size.y])
    for index in range(node.get_child_count()):
        collect(node.get_child_at_index(index), found, depth + 1)


def main():
    program, title = sys.argv[1], sys.argv[2]
    found = {"found": False, "modal": False, "texts": [], "images": []}
    for window in program_windows(program):
        if window.get_name() == title and showing(window):
            found["found"] = True
            found["modal"] = window.get_state_set().contains(Atspi.StateType.MODAL)
            collect(window, found)
    print(json.dumps(found))


if __name__ == "__main__":
    main()
