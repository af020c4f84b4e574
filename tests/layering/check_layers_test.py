#!/usr/bin/env python3
"""Tests of scripts/check_layers.py on small source trees made for each case."""

import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

SCRIPT = Path(__file__).resolve().parents[2] / "scripts" / "check_layers.py"

# (what the case shows, files under src/ with their text, the problems reported: each a piece of
# one output line, in order; none means the tree passes)
CASES = [
    ("an include written from src/ passes",
     {"host/gtk/window.cpp": '#include "host/backend.hpp"\n', "host/backend.hpp": ""}, []),
    ("a generated header, which is not under src/, passes",
     {"bridge/script_list.cpp": '#include "bridge/template_names.hpp"\n'}, []),
    ("an include written from the including file's folder reaches past the view",
     {"host/runtime.cpp": '#include "host/events.hpp"\n#include "gtk/main_window.hpp"\n',
      "host/events.hpp": "", "host/gtk/main_window.hpp": ""},
     ['src/host/runtime.cpp:2: "gtk/main_window.hpp" is found beside the file']),
    ("an include that steps up out of the folder reaches past the view",
     {"host/gtk/window.cpp": '#include "../loop_fault.hpp"\n', "host/loop_fault.hpp": ""},
     ['src/host/gtk/window.cpp:1: "../loop_fault.hpp" is found beside the file']),
    ("a header of the same folder named without its folder is found beside the file",
     {"records/settings.cpp": '#include "settings.hpp"\n', "records/settings.hpp": ""},
     ['src/records/settings.cpp:1: "settings.hpp" is found beside the file']),
    ("a backend that names the runtime's types, in code or a comment, fails; each is listed",
     {"host/gtk/window.cpp": "// asks the Runtime\nvoid f(WindowRegistry&);\n",
      "host/glib/main_loop.hpp": "struct X { Inbox* inbox; };\n"},
     ["src/host/glib/main_loop.hpp:1: a backend names Inbox",
      "src/host/gtk/window.cpp:1: a backend names Runtime",
      "src/host/gtk/window.cpp:2: a backend names WindowRegistry"]),
    ("a backend folder added below host/ is held to the same names",
     {"host/webkitgtk/engine.cpp": "bridge::Bridge* owner;\n"},
     ["src/host/webkitgtk/engine.cpp:1: a backend names bridge::Bridge"]),
    ("the engine's half calls no toolkit function or macro; the toolkit's half may",
     {"host/webkitgtk/web_view.cpp": "void f() { gtk_widget_show(w); GTK_WIDGET (w); }\n"
                                     "// a gtk_ word in prose, webkit_web_view_new (v);\n",
      "host/gtk/main_window.cpp": "void g() { gtk_widget_show(w); }\n"},
     ["src/host/webkitgtk/web_view.cpp:1: the engine's half calls the toolkit's gtk_widget_show"]),
    ("above the seam the runtime's names are at home; longer names are other names",
     {"host/runtime.cpp": "class Runtime; class Inbox;\n",
      "host/gtk/window.cpp": "struct RuntimeOptions; int WindowRegistryLike; // Inboxes\n"}, []),
]


class CheckLayers(unittest.TestCase):
    def test_cases(self):
        for description, files, expected in CASES:
            with self.subTest(description), tempfile.TemporaryDirectory() as folder:
                root = Path(folder)
                for name, text in files.items():
                    (root / name).parent.mkdir(parents=True, exist_ok=True)
                    (root / name).write_text(text)
                result = subprocess.run([sys.executable, str(SCRIPT), str(root)],
                                        capture_output=True, text=True, timeout=60)
                lines = result.stdout.splitlines()
                self.assertEqual(result.returncode, 1 if expected else 0, result.stdout)
                reported = lines[:-1]
                self.assertEqual(len(reported), len(expected), result.stdout)
                for line, piece in zip(reported, expected):
                    self.assertIn(piece, line)
                self.assertEqual(lines[-1], f"layering check failed: {len(expected)} problem(s)"
                                 if expected else "layering check passed")


if __name__ == "__main__":
    unittest.main()
