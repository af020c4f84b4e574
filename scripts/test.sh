#!/usr/bin/env bash
# Builds everything and runs every test: unit tests (plain and under ASan/UBSan), page-script
# tests, end-to-end tests in a real window under Xvfb (plain and under ASan/UBSan), and bounded
# fuzzing.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=$(nproc)

bash scripts/install-deps.sh

step() { printf '\n=== %s\n' "$*"; }

step "include layering"
python3 scripts/check_layers.py

step "format"
clang-format --dry-run --Werror $(git ls-files '*.cpp' '*.hpp')

step "release build and unit tests"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"

step "unit tests under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTESSALINE_SANITIZE=ON >/dev/null
cmake --build build-sanitize -j"$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-sanitize --output-on-failure -j"$jobs"

step "page scripts"
(cd tests/js && npm ci --no-audit --no-fund --loglevel=error && node --test)

if [ -x tests/e2e/run.sh ]; then
  step "end to end (development build under Xvfb)"
  cmake -S . -B build-dev -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSALINE_DEVELOPMENT=ON \
    -DTESSALINE_TESTS=OFF >/dev/null
  cmake --build build-dev -j"$jobs" --target tessaline
  tests/e2e/run.sh "$root/build-dev/tessaline"
fi

if [ -x tests/e2e/sanitizer/run.sh ]; then
  step "end to end under AddressSanitizer and UndefinedBehaviorSanitizer (development build)"
  cmake -S . -B build-dev-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTESSALINE_SANITIZE=ON \
    -DTESSALINE_DEVELOPMENT=ON -DTESSALINE_TESTS=OFF >/dev/null
  cmake --build build-dev-sanitize -j"$jobs" --target tessaline
  tests/e2e/sanitizer/run.sh "$root/build-dev-sanitize/tessaline"
fi

if [ -x tests/e2e/https/run.sh ]; then
  step "end to end over HTTPS (release build whose page location is a loopback HTTPS server)"
  cmake -S . -B build-https -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSALINE_TESTS=OFF \
    -DTESSALINE_PRODUCTION_URL=https://localhost:3443/desktop >/dev/null
  cmake --build build-https -j"$jobs" --target tessaline
  tests/e2e/https/run.sh "$root/build-https/tessaline"
fi

if [ -x tests/e2e/webdriver/run.sh ]; then
  step "end to end through WebDriver (automation build; a development build ignores --automation)"
  cmake -S . -B build-automation -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSALINE_DEVELOPMENT=ON \
    -DTESSALINE_AUTOMATION=ON -DTESSALINE_TESTS=OFF >/dev/null
  cmake --build build-automation -j"$jobs" --target tessaline
  cmake -S . -B build-dev -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSALINE_DEVELOPMENT=ON \
    -DTESSALINE_TESTS=OFF >/dev/null
  cmake --build build-dev -j"$jobs" --target tessaline
  tests/e2e/webdriver/run.sh "$root/build-automation/tessaline" "$root/build-dev/tessaline"
fi

if [ -x tests/fuzz/run.sh ]; then
  step "fuzzing (bounded)"
  tests/fuzz/run.sh
fi

step "all tests passed"
