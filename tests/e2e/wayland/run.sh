#!/usr/bin/env bash
# The development build under a Wayland compositor (weston, its X11 backend on Xvfb).
# Usage: tests/e2e/wayland/run.sh <path-to-development-tessaline> [--keep]
set -euo pipefail
exec python3 "$(dirname "$0")/run.py" "$@"
