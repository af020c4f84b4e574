#!/usr/bin/env python3
"""Checks what the build's layers cannot hold in src/.

The build holds the layering itself (cmake/Layers.cmake): each folder is a library compiled
against a view of only the headers it may include, so an include that climbs fails to build, and
only the backend sees the toolkit's and the engine's headers. Two things stay for this check:

- A quoted include is written from src/. The compiler looks a quoted include up beside the
  including file before any view, so one written from the file's own folder ("gtk/x.hpp" in
  host/, "../runtime.hpp" in host/gtk/) would reach past the view unseen.
- A backend (any folder below host/) only translates: no backend file names the runtime's own
  types, comments included, even where a header it may include mentions them.
- The backend's engine half (host/webkitgtk), which a backend on another toolkit version would
  share, calls no gtk_/gdk_ function or GTK_/GDK_ macro: the engine's headers bring the toolkit's
  with them, so its view cannot keep them out.

Usage: check_layers.py [source-root]   (default: the src/ folder beside this script's folder)
Exit status: 0 when the tree keeps both rules, 1 otherwise (every offence listed).
"""

import re
import sys
from pathlib import Path

# Names of the runtime's side that no backend file may use, comments included.
BACKEND_FORBIDDEN_NAMES = re.compile(r"\b(Runtime|WindowRegistry|WindowHost|Inbox|bridge::Bridge)\b")
BACKEND_PARENT = "host"
ENGINE_FOLDER = "host/webkitgtk"
TOOLKIT_CALL = re.compile(r"\b((?:gtk|gdk)_\w+|(?:GTK|GDK)_[A-Z_]+)\s*\(")

SOURCE_SUFFIXES = {".cpp", ".hpp"}
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def source_files(root: Path):
    for path in sorted(root.rglob("*")):
        if path.suffix in SOURCE_SUFFIXES and path.is_file():
            yield path


def is_backend(relative: Path) -> bool:
    return len(relative.parts) > 2 and relative.parts[0] == BACKEND_PARENT


def main(argv):
    root = Path(argv[1]) if len(argv) > 1 else Path(__file__).resolve().parent.parent / "src"
    problems = []
    for path in source_files(root):
        relative = path.relative_to(root)
        where = f"src/{relative.as_posix()}"
        for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
            match = INCLUDE.match(line)
            if match and (path.parent / match.group(1)).is_file():
                problems.append(f'{where}:{number}: "{match.group(1)}" is found beside the file, '
                                "past the layer's include view; write it from src/")
            if is_backend(relative) and (name := BACKEND_FORBIDDEN_NAMES.search(line)):
                problems.append(f"{where}:{number}: a backend names {name.group(1)}, which "
                                "belongs above the seam")
            if relative.parent.as_posix() == ENGINE_FOLDER and (call := TOOLKIT_CALL.search(line)):
                problems.append(f"{where}:{number}: the engine's half calls the toolkit's "
                                f"{call.group(1)}, which belongs in host/gtk")

    for problem in problems:
        print(problem)
    if problems:
        print(f"layering check failed: {len(problems)} problem(s)")
        return 1
    print("layering check passed")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
