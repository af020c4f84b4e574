#!/usr/bin/env bash
# The installed program. Usage: tests/e2e/installed/run.sh <release build folder configured with
# -DTESSALINE_PRODUCTION_URL=http://localhost:3001/desktop> [--keep]
#        tests/e2e/installed/run.sh --package <the .deb of such a build>
set -euo pipefail
exec python3 "$(dirname "$0")/run.py" "$@"
