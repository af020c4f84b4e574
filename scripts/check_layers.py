#!/usr/bin/env python3
"""Checks the include layering of src/.

Every file belongs to the folder it sits in ("." for files at the root of src/; host/gtk and
host/glib are folders of their own, apart from host). A quoted include names a file relative to
src/. The check fails when a folder includes from a folder the table below does not allow, or
when the folders include each other in a cycle.

A windowing backend (host/gtk) only translates: of host it may include the seam and the pure
helpers listed in BACKEND_HOST_HEADERS, and it never names the runtime's own types. The GLib
posting folder (host/glib), which backends share, keeps the same rules. Only the toolkit
backend includes the toolkit's and the engine's headers (TOOLKIT_HEADER_FOLDERS).

Usage: check_layers.py [source-root]   (default: the src/ folder beside this script's folder)
Exit status: 0 when the tree keeps the layering, 1 otherwise (every offending include listed).
"""

import re
import sys
from pathlib import Path

# Bottom to top. Each folder may include from itself and from the folders listed here, nothing
# else. A folder missing from this table is itself an error.
ALLOWED = {
    "support": set(),
    ".": {"support"},
    "protocol": {"support", "."},
    "bridge": {"support", ".", "protocol"},
    "shell": {"support", ".", "protocol"},
    "host": {"support", ".", "protocol", "bridge", "shell"},
    "host/glib": {"support", ".", "host"},
    "host/gtk": {"support", ".", "host", "host/glib"},
    "app": {"support", ".", "protocol", "bridge", "shell", "host", "host/gtk"},
}

# What a backend folder may include from host: the seam, and pure helpers that decide nothing
# about the run (placement math, the web policies' answers, the context menu's items, the
# appearance's rules, fault guards and what the display's loss writes); everything else that
# crosses goes through host/backend.hpp.
BACKEND_FOLDERS = {"host/glib", "host/gtk"}
BACKEND_HOST_HEADERS = {
    "host/backend.hpp",
    "host/appearance_tracker.hpp",
    "host/color_scheme_setting.hpp",
    "host/context_menu.hpp",
    "host/display_lost.hpp",
    "host/events.hpp",
    "host/loop_fault.hpp",
    "host/menu.hpp",
    "host/placement.hpp",
    "host/web_policy.hpp",
}
# Names of the runtime's side that no backend file may use, comments included.
BACKEND_FORBIDDEN_NAMES = re.compile(r"\b(Runtime|WindowRegistry|WindowHost|Inbox|bridge::Bridge)\b")

# The folders whose headers are the toolkit's and the engine's (GLib's and GIO's are not among
# them), and the one folder that may include them.
TOOLKIT_HEADER_FOLDERS = {"gtk", "gdk", "webkit2", "JavaScriptCore", "libsoup"}
TOOLKIT_FOLDER = "host/gtk"

# Headers the build generates (under the build folder's generated/), by the folder they belong to.
GENERATED = {"bridge/template_names.hpp"}

SOURCE_SUFFIXES = {".cpp", ".hpp"}
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
SYSTEM_INCLUDE = re.compile(r"^\s*#\s*include\s*<([^/>]+)/[^>]*>")


def folder_of(relative: Path) -> str:
    parent = relative.parent.as_posix()
    return "." if parent in ("", ".") else parent


def read_includes(root: Path):
    """Yields (file relative to root, line number, included path) for every quoted include."""
    for path in sorted(root.rglob("*")):
        if path.suffix not in SOURCE_SUFFIXES or not path.is_file():
            continue
        relative = path.relative_to(root)
        with path.open(encoding="utf-8") as source:
            for number, line in enumerate(source, start=1):
                match = INCLUDE.match(line)
                if match:
                    yield relative, number, match.group(1)


def find_cycles(edges):
    """Returns the strongly connected groups of more than one folder (Tarjan), each sorted."""
    index, low, on_stack, stack, groups = {}, {}, set(), [], []

    def visit(node):
        index[node] = low[node] = len(index)
        stack.append(node)
        on_stack.add(node)
        for target in sorted(edges.get(node, ())):
            if target not in index:
                visit(target)
                low[node] = min(low[node], low[target])
            elif target in on_stack:
                low[node] = min(low[node], index[target])
        if low[node] == index[node]:
            group = []
            while True:
                member = stack.pop()
                on_stack.discard(member)
                group.append(member)
                if member == node:
                    break
            if len(group) > 1:
                groups.append(sorted(group))

    for node in sorted(edges):
        if node not in index:
            visit(node)
    return groups


def cycle_path(edges, group):
    """The shortest cycle through the group's first folder, for the report."""
    members = set(group)
    start = group[0]
    came_from = {start: None}
    queue = [start]
    while queue:
        node = queue.pop(0)
        for target in sorted(t for t in edges.get(node, ()) if t in members):
            if target == start:
                path = [node]
                while came_from[path[-1]] is not None:
                    path.append(came_from[path[-1]])
                return list(reversed(path)) + [start]
            if target not in came_from:
                came_from[target] = node
                queue.append(target)
    raise AssertionError("a strongly connected group always has a cycle")


def main(argv):
    root = Path(argv[1]) if len(argv) > 1 else Path(__file__).resolve().parent.parent / "src"
    problems = []
    edges = {}  # folder -> {folder -> first include seen, as "file:line: path"}

    for relative, number, included in read_includes(root):
        where = f"src/{relative.as_posix()}:{number}"
        source_folder = folder_of(relative)
        if source_folder not in ALLOWED:
            problems.append(f"{where}: folder {source_folder} is not in the rules table")
            continue
        if not (root / included).is_file() and included not in GENERATED:
            problems.append(f'{where}: "{included}" names no file under src/')
            continue
        target_folder = folder_of(Path(included))
        if (source_folder in BACKEND_FOLDERS and target_folder == "host"
                and included not in BACKEND_HOST_HEADERS):
            problems.append(f'{where}: a backend includes "{included}", which is not the seam '
                            "or one of the helpers it may use")
        if target_folder == source_folder:
            continue
        edges.setdefault(source_folder, {}).setdefault(target_folder, f'{where}: "{included}"')
        if target_folder not in ALLOWED[source_folder]:
            allowed = ", ".join(sorted(ALLOWED[source_folder])) or "nothing outside itself"
            problems.append(f'{where}: {source_folder} -> {target_folder} ("{included}"); '
                            f"{source_folder} may include {allowed}")

    for path in sorted(root.rglob("*")):
        if path.suffix not in SOURCE_SUFFIXES or not path.is_file():
            continue
        relative = path.relative_to(root)
        if folder_of(relative) == TOOLKIT_FOLDER:
            continue
        for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
            match = SYSTEM_INCLUDE.match(line)
            if match and match.group(1) in TOOLKIT_HEADER_FOLDERS:
                problems.append(f"src/{relative.as_posix()}:{number}: includes the toolkit's or "
                                f"the engine's <{match.group(1)}/...>, which only {TOOLKIT_FOLDER} "
                                "may")

    for folder in sorted(BACKEND_FOLDERS):
        for path in sorted((root / folder).glob("*")):
            if path.suffix not in SOURCE_SUFFIXES:
                continue
            for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
                if match := BACKEND_FORBIDDEN_NAMES.search(line):
                    problems.append(f"src/{folder}/{path.name}:{number}: a backend names "
                                    f"{match.group(1)}, which belongs above the seam")

    for group in find_cycles(edges):
        path = cycle_path(edges, group)
        lines = [f"cycle among folders {', '.join(group)} (for one: {' -> '.join(path)}); "
                 "their includes of each other:"]
        for source in group:
            for target in sorted(t for t in edges.get(source, ()) if t in group):
                lines.append(f"  {source} -> {target}: first at {edges[source][target]}")
        problems.append("\n".join(lines))

    for problem in problems:
        print(problem)
    if problems:
        print(f"layering check failed: {len(problems)} problem(s)")
        return 1
    print("layering check passed")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
