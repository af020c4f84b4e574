#!/usr/bin/env bash
# Builds everything and runs every test: the layering and format checks, unit tests (plain and
# under ASan/UBSan), page-script tests, the README's run command, end-to-end tests in a real
# window under Xvfb (plain and under ASan/UBSan), over HTTPS, through WebDriver and under a
# Wayland compositor (weston on Xvfb), the Debian package installed and run, the other build
# types, and fuzzing with a fixed number of inputs plus a replay of the committed corpus.
#
# Every layer runs unconditionally: a runner that is missing or not executable fails the run.
# Build folders share compiled objects through ccache, and the builds the later steps need are
# made in the background (at low priority) while the first end-to-end run, which mostly waits
# on the window, goes on.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=$(nproc)

bash scripts/install-deps.sh

# One cache for every build folder here. Paths below the work tree are hashed relative to it
# and the build folder is left out of the hash, so the same source with the same flags compiles
# once whichever folder asks; a fresh clone starts with an empty cache of its own.
export CCACHE_DIR=${CCACHE_DIR:-$root/build-ccache}
export CCACHE_BASEDIR=$root CCACHE_NOHASHDIR=true CCACHE_MAXSIZE=5G
ccache --zero-stats >/dev/null

run_started=$SECONDS
declare -A background=()
step_name=""
step_started=$SECONDS
timings=()
finish_step() {
  if [ -n "$step_name" ]; then
    timings+=("$(printf '%5ss  %s' $((SECONDS - step_started)) "$step_name")")
  fi
}
step() {
  finish_step
  step_name="$*"
  step_started=$SECONDS
  printf '\n=== [%ss] %s\n' $((SECONDS - run_started)) "$*"
}
print_timings() {
  finish_step
  step_name=""
  printf '\n=== step timings (seconds)\n'
  printf '%s\n' "${timings[@]}"
  printf '%5ss  in all\n' $((SECONDS - run_started))
  ccache --show-stats 2>/dev/null | grep -E 'Hits|Misses|hit rate' || true
}
on_exit() {
  local status=$? failed_step=$step_name
  stop_background
  if [ "$status" -ne 0 ]; then
    print_timings
    echo "FAILED in: $failed_step" >&2
  fi
}
trap on_exit EXIT

# A runner the README promises: it must be there and executable, or the run fails.
runner() {
  if [ ! -x "$1" ]; then
    echo "missing or not executable: $1" >&2
    exit 1
  fi
  "$@"
}

# Every build made here treats warnings as errors. Settings an earlier run left in the cache are
# dropped (--fresh), so a folder once configured otherwise cannot change what is tested.
# Usage: configure <build folder> <settings...>
# The trees tests run from keep line tables only, as the fuzz build does: a sanitizer's report
# and a backtrace need no more, and each file compiles about a third faster than with full
# debug information. The build-type step below builds Debug as users get it.
configure() {
  cmake --fresh -S . -B "$1" -G Ninja -DTESSALINE_WERROR=ON \
    -DCMAKE_CXX_COMPILER_LAUNCHER=ccache "${@:2}" >/dev/null
}
line_tables=(-DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_DEBUG="-g1")

# Builds in the background at low priority (the niceness given), each chain in a process group
# of its own, logged to build-logs/<name>.log; `await` waits for one and fails the run with its
# log when it failed. Usage: build_later <name> <commands> <niceness>
mkdir -p build-logs
# A new session is a scheduling group of its own where the kernel groups sessions (autogroup),
# and niceness then counts only inside it, so the chain makes its group as nice, from inside.
build_later() {
  setsid nice -n "$3" bash -c "echo $3 2>/dev/null >/proc/self/autogroup || true; set -e; $2" \
    >"build-logs/$1.log" 2>&1 &
  background[$1]=$!
}
await() {
  [ -n "${background[$1]+set}" ] || return 0  # awaited already
  if ! wait "${background[$1]}"; then
    tail -n 60 "build-logs/$1.log" >&2
    echo "the background build $1 failed (build-logs/$1.log)" >&2
    exit 1
  fi
  unset "background[$1]"
}
# Waits until a chain has written its mark (a part of it is built), or has ended: a chain that
# failed fails the run. Usage: await_mark <chain> <mark file>
await_mark() {
  while [ ! -e "$2" ]; do
    if ! kill -0 "${background[$1]}" 2>/dev/null; then
      await "$1"
      [ -e "$2" ] || { echo "the background build $1 ended without $2" >&2; exit 1; }
      return
    fi
    sleep 1
  done
}
stop_background() {
  for pid in "${background[@]}"; do
    kill -- "-$pid" 2>/dev/null || true
  done
}

step "include layering"
python3 scripts/check_layers.py

step "format"
clang-format --dry-run --Werror $(git ls-files '*.cpp' '*.hpp')

step "release build and unit tests"
configure build "${line_tables[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure --no-tests=error -j"$jobs"

step "development build"
configure build-dev "${line_tables[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSALINE_DEVELOPMENT=ON \
  -DTESSALINE_TESTS=OFF
cmake --build build-dev -j"$jobs" --target tessaline

step "HTTPS and automation builds (their objects are in the cache)"
configure build-https "${line_tables[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTESSALINE_TESTS=OFF -DTESSALINE_PRODUCTION_URL=https://localhost:3443/desktop
cmake --build build-https -j"$jobs" --target tessaline
configure build-automation "${line_tables[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTESSALINE_DEVELOPMENT=ON -DTESSALINE_AUTOMATION=ON -DTESSALINE_TESTS=OFF
cmake --build build-automation -j"$jobs" --target tessaline

step "builds for the later steps, started in the background"
configure build-dev-sanitize "${line_tables[@]}" -DCMAKE_BUILD_TYPE=Debug -DTESSALINE_SANITIZE=ON \
  -DTESSALINE_DEVELOPMENT=ON -DTESSALINE_TESTS=OFF
configure build-sanitize "${line_tables[@]}" -DCMAKE_BUILD_TYPE=Debug -DTESSALINE_SANITIZE=ON
for type in Debug MinSizeRel; do
  configure "build-$type" -DCMAKE_BUILD_TYPE="$type" -DTESSALINE_TESTS=OFF
done
# Two chains. The sanitized program first, then the sanitized unit tests, whose library objects
# are then in the cache; and what is needed only at the end: the other build types, the package
# and the fuzz targets.
rm -f build-logs/dev-sanitize.built
build_later sanitize "cmake --build build-dev-sanitize -j$jobs --target tessaline &&
  touch build-logs/dev-sanitize.built && cmake --build build-sanitize -j$jobs" 10
build_later last "cmake --build build-Debug -j$jobs && cmake --build build-MinSizeRel -j$jobs &&
  TESSALINE_PACKAGE_BUILD=build-release bash scripts/package.sh -DTESSALINE_WERROR=ON \
    -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DTESSALINE_PRODUCTION_URL=http://localhost:3001/desktop &&
  tests/fuzz/run.sh --build" 19

step "page scripts"
(cd tests/js && npm ci --no-audit --no-fund --loglevel=error && node --test)

step "the README's run command, without a display"
(unset DISPLAY WAYLAND_DISPLAY && bash scripts/run.sh)
python3 scripts/run_sample.py --check build-dev/screenshot.png

step "end to end (development build under Xvfb)"
runner tests/e2e/run.sh "$root/build-dev/tessaline"

step "end to end over HTTPS (release build whose page location is a loopback HTTPS server)"
runner tests/e2e/https/run.sh "$root/build-https/tessaline"

step "end to end through WebDriver (automation build; a development build ignores --automation)"
runner tests/e2e/webdriver/run.sh "$root/build-automation/tessaline" "$root/build-dev/tessaline"

step "end to end under a Wayland compositor (weston on Xvfb) (development build)"
runner tests/e2e/wayland/run.sh "$root/build-dev/tessaline"

step "end to end under AddressSanitizer and UndefinedBehaviorSanitizer (development build)"
await_mark sanitize build-logs/dev-sanitize.built
runner tests/e2e/sanitizer/run.sh "$root/build-dev-sanitize/tessaline"

step "unit tests under AddressSanitizer and UndefinedBehaviorSanitizer"
await sanitize
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-sanitize --output-on-failure --no-tests=error -j"$jobs"

step "the build types not built above, the Debian package and the fuzz targets"
await last

step "Debian package, installed and run (release build whose page location is loopback)"
deb=$(ls build-release/tessaline_*.deb)
dpkg-deb --field "$deb" Depends | grep -q 'libwebkit2gtk-4.1-0' ||
  { echo "the package's dependencies do not name the engine" >&2; exit 1; }
lintian --fail-on error,warning "$deb"
runner tests/e2e/installed/run.sh "$root/build-release"
runner tests/e2e/installed/run.sh --package "$root/$deb"

step "fuzzing (a fixed number of inputs per target, and the committed corpus replayed)"
runner tests/fuzz/run.sh

print_timings
echo
echo "all tests passed"
