#!/usr/bin/env bash
# Shows the program working: installs what it needs, builds the development build, serves a
# sample /desktop page on http://localhost:3001 and opens the window. With no display it runs
# under Xvfb, saves a screenshot of the window and ends.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake -S . -B build-dev -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSALINE_DEVELOPMENT=ON \
  -DTESSALINE_TESTS=OFF >/dev/null
cmake --build build-dev -j"$(nproc)" --target tessaline
exec python3 scripts/run_sample.py build-dev/tessaline "$PWD/build-dev/screenshot.png"
