#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs them; a crash, leak, sanitizer report or
# failed output check fails the run.
#
# Usage: tests/fuzz/run.sh              the test run: every committed corpus file once, then a
#                                       fixed number of fuzzed inputs per target
#        tests/fuzz/run.sh --time SECS  a campaign: each target fuzzes for SECS seconds
#          [TARGET...]                  (only the named targets, one after another: port_message,
#                                       ipc_request, color_scheme, uri_list, retry_after)
#        tests/fuzz/run.sh --build      builds the targets only (the test command builds them
#                                       ahead, while other steps run)
#
# The test run repeats itself: the mutation seed is fixed ($FUZZ_SEED, default 1), the number of
# inputs is fixed, it starts from the committed corpus and seeds only, addresses are not
# randomized and nothing is timed, so the same inputs run whatever the machine's speed and load,
# and two runs end with the same coverage figures. A campaign is bounded by time instead, so it
# runs a number of inputs the machine decides; it keeps what it finds in the build's own corpus
# ($build/corpus/<target>) and starts from it the next time. FUZZ_SEED=0 lets libFuzzer pick
# the seed, for exploring. Either way two targets run side by side, on the machine's two cores.
# The build goes to $FUZZ_BUILD_DIR (default: build-fuzz in the work tree).
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD

seconds=
build_only=
chosen=()
case "${1:-}" in
  '') ;;
  --build) build_only=1 ;;
  --time)
    seconds=${2:?--time takes a number of seconds}
    [[ $seconds =~ ^[0-9]+$ ]] || { echo "--time takes a number of seconds" >&2; exit 2; }
    chosen=("${@:3}")
    ;;
  *)
    echo "usage: $0 [--time SECONDS [TARGET...] | --build]" >&2
    exit 2
    ;;
esac
seed=${FUZZ_SEED:-1}
build=${FUZZ_BUILD_DIR:-$root/build-fuzz}

# The longest input per target. A page can post 32 MiB, but the fuzz build's sanitizers make
# each stack frame several times larger, so writing out JSON already runs out of stack at about
# 13,000 levels (26 KB of arrays, 80 KB of objects). The message-port target runs about three
# times faster than the ipc one (which also parses an address and headers), so it gets inputs up
# to 1 MiB; the ipc target's 256 KiB still nest 40,000 objects or 130,000 arrays deep. The
# portal's value is a few bytes, and a list of some hundred short file URIs is plenty. A
# Retry-After value is read only up to 64 bytes: four times that reaches past the bound.
declare -A max_len=([port_message]=1048576 [ipc_request]=262144 [color_scheme]=4096
  [uri_list]=8192 [retry_after]=256)

# Inputs per target in the test run: about a minute each on this machine, two targets of a pair
# side by side on its two cores, from the executions per second of one-minute campaigns
# (message port 1,600, ipc 900, colour scheme 50,000 to 80,000, URI list 950, Retry-After
# 200,000, alone). A loaded machine takes longer, never runs fewer.
declare -A runs=([port_message]=90000 [ipc_request]=55000 [color_scheme]=4000000
  [uri_list]=55000 [retry_after]=6000000)

# Run in pairs, each pair side by side; targets named on the command line run one at a time,
# leaving the other core free.
pairs=("port_message ipc_request" "color_scheme uri_list" "retry_after")
if ((${#chosen[@]})); then
  for name in "${chosen[@]}"; do
    [[ -n ${max_len[$name]:-} ]] || { echo "no fuzz target named $name" >&2; exit 2; }
  done
  pairs=("${chosen[@]}")
fi

# The test run turns address randomization off for the targets: libFuzzer mutates inputs with
# values the code compared, pointers among them, so with addresses that change from run to run
# the same seed makes other inputs after a few thousand runs.
fixed_addresses=()
if [[ -z $seconds ]]; then
  if setarch "$(uname -m)" -R true 2>/dev/null; then
    fixed_addresses=(setarch "$(uname -m)" -R)
  else
    echo "warning: cannot turn address randomization off; runs may not repeat exactly" >&2
  fi
fi

# Undefined behaviour is built to stop the run; these make the report say where.
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}

# Line tables are all a sanitizer report needs, and build about a fifth faster than full debug
# information.
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -gline-tables-only -DNDEBUG" \
  -DTESSALINE_FUZZ=ON -DTESSALINE_TESTS=OFF -DTESSALINE_WERROR=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target ipc_request_fuzz port_message_fuzz \
  color_scheme_fuzz uri_list_fuzz retry_after_fuzz
[[ -z $build_only ]] || exit 0

# A report the sanitizers print without stopping still fails the run.
reported() {
  grep -qE '^(SUMMARY: |==[0-9]+==ERROR: )|runtime error: ' "$1"
}

# Runs every committed corpus file of a target once; prints the log's end and fails if any
# crashes.
replay() {
  local name=$1 log=$build/${name}_replay.log
  local files=(tests/fuzz/corpus/"$name"/*)
  if "$build/tests/fuzz/${name}_fuzz" -rss_limit_mb=2048 -timeout=10 \
    -artifact_prefix="$build/${name}_fuzz-" "${files[@]}" >"$log" 2>&1 && ! reported "$log"; then
    printf '%s_fuzz: %d committed inputs replayed\n' "$name" "${#files[@]}"
  else
    printf '%s_fuzz: a committed input fails\n' "$name"
    tail -n 80 "$log"
    return 1
  fi
}

# Fuzzes one target in the background, into $build/<target>_fuzz.log.
fuzz() {
  local name=$1 corpus seeds
  seeds=$build/seeds/$name
  rm -rf "$seeds"
  mkdir -p "$seeds"
  # Seeds nested far past the bridge's depth limit, too large to keep in the source tree:
  # about three quarters of the longest input for objects, a quarter for arrays.
  case $name in
    port_message | ipc_request)
      python3 tests/fuzz/make_seeds.py "$name" $((max_len[$name] / 8)) "$seeds"
      ;;
  esac
  local bound=()
  if [[ -n $seconds ]]; then
    corpus=$build/corpus/${name}_fuzz
    bound=(-max_total_time="$seconds")
  else
    # A corpus of its own each time: what an earlier run found must not change this one. The
    # corpus folder is not read again while the run goes on: that happens once a second, and
    # runs inputs again, as many as the machine's speed allows.
    corpus=$build/test-corpus/${name}_fuzz
    rm -rf "$corpus"
    bound=(-runs="${runs[$name]}" -reload=0)
  fi
  mkdir -p "$corpus"
  # New inputs go to the first folder; the others are only read. -len_control=0 lets inputs
  # grow to the longest at once rather than over hours.
  "${fixed_addresses[@]}" "$build/tests/fuzz/${name}_fuzz" "${bound[@]}" -seed="$seed" \
    -max_len="${max_len[$name]}" -len_control=0 -dict="tests/fuzz/$name.dict" -timeout=10 \
    -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$build/${name}_fuzz-" \
    "$corpus" "tests/fuzz/corpus/$name" "$seeds" >"$build/${name}_fuzz.log" 2>&1
}

status=0
if [[ -z $seconds ]]; then
  printf '\n--- committed corpus\n'
  for pair in "${pairs[@]}"; do
    for name in $pair; do
      replay "$name" || status=1
    done
  done
fi

for pair in "${pairs[@]}"; do
  read -ra names <<<"$pair"
  pids=()
  started=$SECONDS
  for name in "${names[@]}"; do
    fuzz "$name" &
    pids+=($!)
  done
  for i in "${!names[@]}"; do
    name=${names[$i]}
    log=$build/${name}_fuzz.log
    if [[ -n $seconds ]]; then
      printf '\n--- %s_fuzz (%ss, -max_len=%s)\n' "$name" "$seconds" "${max_len[$name]}"
    else
      printf '\n--- %s_fuzz (%s inputs, -seed=%s, -max_len=%s)\n' "$name" "${runs[$name]}" \
        "$seed" "${max_len[$name]}"
    fi
    if wait "${pids[$i]}" && ! reported "$log"; then
      grep -E '^(Done|stat::)' "$log"
      grep -E '^#[0-9]+[[:space:]]+DONE' "$log" | tail -n 1
    else
      status=1
      tail -n 80 "$log"
    fi
  done
  printf '(%ds for the pair)\n' $((SECONDS - started))
done
exit "$status"
