#!/usr/bin/env bash
# End-to-end tests: the development build in a real window under Xvfb, against loopback pages.
# Usage: tests/e2e/run.sh <path-to-development-tessaline> [scenario...]
set -euo pipefail
exec python3 "$(dirname "$0")/run.py" "$@"
