#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs them side by side for a bounded time; a
# crash, leak, sanitizer report or failed output check fails the run.
# Usage: tests/fuzz/run.sh [seconds per target, default 60]
# The build goes to $FUZZ_BUILD_DIR (default: build-fuzz in the work tree).
# The mutation seed is fixed ($FUZZ_SEED, default 1) so a run repeats the same inputs and a
# test run does not pass or fail by chance; FUZZ_SEED=0 lets libFuzzer pick one, for exploring.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
seconds=${1:-60}
seed=${FUZZ_SEED:-1}
build=${FUZZ_BUILD_DIR:-$root/build-fuzz}

# The longest input per target. A page can post 32 MiB, but the fuzz build's sanitizers make
# each stack frame several times larger, so writing out JSON already runs out of stack at about
# 13,000 levels (26 KB of arrays, 80 KB of objects). The message-port target runs about three
# times faster than the ipc one (which also parses an address and headers), so it gets inputs up
# to 1 MiB; the ipc target's 256 KiB still nest 40,000 objects or 130,000 arrays deep.
declare -A max_len=([fallback_message]=1048576 [ipc_request]=262144)

# Line tables are all a sanitizer report needs, and build about a fifth faster than full debug
# information.
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -gline-tables-only -DNDEBUG" \
  -DTESSALINE_FUZZ=ON -DTESSALINE_TESTS=OFF -DTESSALINE_WERROR=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target ipc_request_fuzz fallback_message_fuzz

names=(fallback_message ipc_request)
pids=()
for name in "${names[@]}"; do
  corpus=$build/corpus/${name}_fuzz
  seeds=$build/seeds/$name
  mkdir -p "$corpus"
  # Seeds nested far past the bridge's depth limit, too large to keep in the source tree:
  # about three quarters of the longest input for objects, a quarter for arrays.
  rm -rf "$seeds"
  python3 tests/fuzz/make_seeds.py "$name" $((max_len[$name] / 8)) "$seeds"
  # New inputs go to the build's own corpus; the seeds are only read. -len_control=0 lets
  # inputs grow to the longest at once rather than over hours.
  "$build/tests/fuzz/${name}_fuzz" -max_total_time="$seconds" -seed="$seed" \
    -max_len="${max_len[$name]}" -len_control=0 -dict="tests/fuzz/$name.dict" -timeout=10 \
    -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$build/${name}_fuzz-" \
    "$corpus" "tests/fuzz/corpus/$name" "$seeds" >"$build/${name}_fuzz.log" 2>&1 &
  pids+=($!)
done

status=0
for i in "${!names[@]}"; do
  name=${names[$i]}
  log=$build/${name}_fuzz.log
  printf '\n--- %s_fuzz (%ss, -max_len=%s)\n' "$name" "$seconds" "${max_len[$name]}"
  if wait "${pids[$i]}"; then
    grep -E '^(Done|stat::)' "$log"
  else
    status=1
    tail -n 80 "$log"
  fi
done
exit "$status"
