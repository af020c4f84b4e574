#!/usr/bin/env bash
# The bridge on an HTTPS page. Usage: tests/e2e/https/run.sh <release tessaline built with
# -DTESSALINE_PRODUCTION_URL=https://localhost:3443/desktop>. Needs root (private mount and
# network namespaces: the trust store and port 3443 stay this run's own).
set -euo pipefail
exec unshare --mount --net -- bash -c 'ip link set lo up && exec python3 "$0" "$1"' \
  "$(dirname "$0")/run.py" "$1"
