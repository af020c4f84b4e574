#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time; a crash, leak or
# sanitizer report fails the run. Usage: tests/fuzz/run.sh [seconds per target, default 60]
# The build goes to $FUZZ_BUILD_DIR (default: build-fuzz in the work tree).
# The mutation seed is fixed ($FUZZ_SEED, default 1) so a run repeats the same inputs and a
# test run does not pass or fail by chance; FUZZ_SEED=0 lets libFuzzer pick one, for exploring.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
seconds=${1:-60}
seed=${FUZZ_SEED:-1}
build=${FUZZ_BUILD_DIR:-$root/build-fuzz}

CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTESSALINE_FUZZ=ON -DTESSALINE_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target ipc_request_fuzz fallback_message_fuzz

for target in ipc_request_fuzz fallback_message_fuzz; do
  corpus=$build/corpus/$target
  mkdir -p "$corpus"
  printf '\n--- %s (%ss)\n' "$target" "$seconds"
  # Seeds are read from the source tree; new inputs go to the build's own corpus.
  "$build/tests/fuzz/$target" -max_total_time="$seconds" -seed="$seed" -max_len=4096 -timeout=10 \
    -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$build/$target-" \
    "$corpus" "$root/tests/fuzz/corpus/${target%_fuzz}"
done
