#!/usr/bin/env bash
# The automation build driven through the engine's WebDriver server, with plain W3C WebDriver
# calls. Usage: tests/e2e/webdriver/run.sh <tessaline built with -DTESSALINE_DEVELOPMENT=ON
# -DTESSALINE_AUTOMATION=ON> [<development tessaline built without automation>]
set -euo pipefail
exec python3 "$(dirname "$0")/run.py" "$@"
