#!/usr/bin/env python3
"""Runs a command on an Xvfb display of its own: with_xvfb.py COMMAND [ARG...]

Xvfb picks a free display number itself and writes it to a pipe (-displayfd), so tests run at
once never race for one number. The command replaces this process, and Xvfb goes when it ends.
"""

import os
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "e2e"))
import run as e2e  # noqa: E402  the end-to-end runner's Xvfb

if len(sys.argv) < 2:
    sys.exit(__doc__)
# Xvfb is killed when its parent ends: after the exec below, that is the command.
_, display = e2e.start_xvfb(e2e.DEFAULT_SCREEN)
os.environ["DISPLAY"] = display
os.execvp(sys.argv[1], sys.argv[1:])
