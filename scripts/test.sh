#!/usr/bin/env bash
# Builds everything and runs every test: unit tests (plain and under ASan/UBSan), page-script
# tests, end-to-end tests in a real window under Xvfb (plain and under ASan/UBSan) and under a
# Wayland compositor (weston on Xvfb), the Debian package and the installed program, and bounded
# fuzzing.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=$(nproc)

bash scripts/install-deps.sh

step() { printf '\n=== %s\n' "$*"; }
# Every build made here treats warnings as errors. Usage: configure <build folder> <settings...>
configure() { cmake -S . -B "$1" -G Ninja -DTESSALINE_WERROR=ON "${@:2}" >/dev/null; }

step "include layering"
python3 scripts/check_layers.py

step "format"
clang-format --dry-run --Werror $(git ls-files '*.cpp' '*.hpp')

step "release build and unit tests"
configure build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"

step "unit tests under AddressSanitizer and UndefinedBehaviorSanitizer"
configure build-sanitize -DCMAKE_BUILD_TYPE=Debug -DTESSALINE_SANITIZE=ON
cmake --build build-sanitize -j"$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-sanitize --output-on-failure -j"$jobs"

step "page scripts"
(cd tests/js && npm ci --no-audit --no-fund --loglevel=error && node --test)

if [ -x tests/e2e/run.sh ]; then
  step "end to end (development build under Xvfb)"
  configure build-dev -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSALINE_DEVELOPMENT=ON \
    -DTESSALINE_TESTS=OFF
  cmake --build build-dev -j"$jobs" --target tessaline
  tests/e2e/run.sh "$root/build-dev/tessaline"
fi

if [ -x tests/e2e/sanitizer/run.sh ]; then
  step "end to end under AddressSanitizer and UndefinedBehaviorSanitizer (development build)"
  configure build-dev-sanitize -DCMAKE_BUILD_TYPE=Debug -DTESSALINE_SANITIZE=ON \
    -DTESSALINE_DEVELOPMENT=ON -DTESSALINE_TESTS=OFF
  cmake --build build-dev-sanitize -j"$jobs" --target tessaline
  tests/e2e/sanitizer/run.sh "$root/build-dev-sanitize/tessaline"
fi

if [ -x tests/e2e/https/run.sh ]; then
  step "end to end over HTTPS (release build whose page location is a loopback HTTPS server)"
  configure build-https -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSALINE_TESTS=OFF \
    -DTESSALINE_PRODUCTION_URL=https://localhost:3443/desktop
  cmake --build build-https -j"$jobs" --target tessaline
  tests/e2e/https/run.sh "$root/build-https/tessaline"
fi

if [ -x tests/e2e/webdriver/run.sh ]; then
  step "end to end through WebDriver (automation build; a development build ignores --automation)"
  configure build-automation -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSALINE_DEVELOPMENT=ON \
    -DTESSALINE_AUTOMATION=ON -DTESSALINE_TESTS=OFF
  cmake --build build-automation -j"$jobs" --target tessaline
  configure build-dev -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSALINE_DEVELOPMENT=ON \
    -DTESSALINE_TESTS=OFF
  cmake --build build-dev -j"$jobs" --target tessaline
  tests/e2e/webdriver/run.sh "$root/build-automation/tessaline" "$root/build-dev/tessaline"
fi

if [ -x tests/e2e/wayland/run.sh ]; then
  step "end to end under a Wayland compositor (weston on Xvfb) (development build)"
  configure build-dev -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSALINE_DEVELOPMENT=ON \
    -DTESSALINE_TESTS=OFF
  cmake --build build-dev -j"$jobs" --target tessaline
  tests/e2e/wayland/run.sh "$root/build-dev/tessaline"
fi

step "Debian package and installed program (release build whose page location is loopback)"
TESSALINE_PACKAGE_BUILD=build-release bash scripts/package.sh -DTESSALINE_WERROR=ON \
  -DTESSALINE_PRODUCTION_URL=http://localhost:3001/desktop
deb=$(ls build-release/tessaline_*.deb)
dpkg-deb --field "$deb" Depends | grep -q 'libwebkit2gtk-4.1-0' ||
  { echo "the package's dependencies do not name the engine" >&2; exit 1; }
lintian --fail-on error "$deb"
tests/e2e/installed/run.sh "$root/build-release"

step "the build types not built above"
for type in Debug MinSizeRel; do
  configure "build-$type" -DCMAKE_BUILD_TYPE="$type" -DTESSALINE_TESTS=OFF
  cmake --build "build-$type" -j"$jobs"
done

if [ -x tests/fuzz/run.sh ]; then
  step "fuzzing (bounded)"
  tests/fuzz/run.sh
fi

step "all tests passed"
