#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs them; a crash, leak, sanitizer report or
# failed output check fails the run.
#
# Usage: tests/fuzz/run.sh              the test run: every committed corpus file once, then a
#                                       fixed number of fuzzed inputs per target
#        tests/fuzz/run.sh --time SECS  a campaign: each target fuzzes for SECS seconds, all at
#          [TARGET...]                  once (or only the named targets: port_message,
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
# the seed, for exploring. Either way the jobs run side by side, one a core ($FUZZ_JOBS at once
# if set).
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

# Inputs per target in the test run, and the number of fixed-seed jobs they are split into.
# Job k of a target fuzzes runs/jobs inputs with the seed $FUZZ_SEED + k, from the committed
# corpus and the seeds into a corpus of its own, so each job repeats itself and the split, set
# here and not by the machine, is the same on every machine: more cores only run more of the
# jobs at once. The message-port target's 90,000 inputs go to 16 jobs of 3 to 5 seconds each here
# (1,100 to 1,900 inputs a second on a loaded machine; inputs may grow to 1 MiB of JSON, each
# parsed twice over); the other targets' jobs take about half a minute each (ipc 1,100 a second,
# colour scheme 105,000, URI list 800, Retry-After 150,000). A loaded machine or one with fewer
# cores takes longer, never runs fewer.
declare -A runs=([port_message]=90000 [ipc_request]=55000 [color_scheme]=4000000
  [uri_list]=55000 [retry_after]=6000000)
declare -A splits=([port_message]=16 [ipc_request]=2 [color_scheme]=1 [uri_list]=2
  [retry_after]=1)

# The longest jobs start first, so the last to finish is not a long one started late.
targets=(ipc_request uri_list retry_after color_scheme port_message)
if ((${#chosen[@]})); then
  for name in "${chosen[@]}"; do
    [[ -n ${max_len[$name]:-} ]] || { echo "no fuzz target named $name" >&2; exit 2; }
  done
  targets=("${chosen[@]}")
fi

# Jobs at once: one a core, and no more than the memory holds at about 1 GiB a job (a
# message-port job peaks near 600 MB). $FUZZ_JOBS overrides it.
available_kib=$(awk '/^MemAvailable:/ { print $2 }' /proc/meminfo)
parallel=$(nproc)
((parallel <= available_kib / 1048576)) || parallel=$((available_kib / 1048576))
parallel=${FUZZ_JOBS:-$parallel}
((parallel >= 1)) || parallel=1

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

# Writes the seeds of a target that are nested far past the bridge's depth limit, too large to
# keep in the source tree: about three quarters of the longest input for objects, a quarter for
# arrays.
write_seeds() {
  local name=$1 seeds=$build/seeds/$1
  rm -rf "$seeds"
  mkdir -p "$seeds"
  case $name in
    port_message | ipc_request)
      python3 tests/fuzz/make_seeds.py "$name" $((max_len[$name] / 8)) "$seeds"
      ;;
  esac
}

# Job k of a target: its log, and in the test run its seed and number of inputs.
job_log() {
  printf '%s/%s_fuzz.%s.log' "$build" "$1" "$2"
}
job_seed() {
  # FUZZ_SEED=0 leaves every job's seed to libFuzzer.
  if ((seed == 0)); then echo 0; else echo $((seed + $2)); fi
}

# Fuzzes job k of a target, into its log.
fuzz() {
  local name=$1 k=$2 corpus bound=()
  if [[ -n $seconds ]]; then
    corpus=$build/corpus/${name}_fuzz
    bound=(-max_total_time="$seconds")
  else
    # A corpus of its own each time: what an earlier run found must not change this one. The
    # corpus folder is not read again while the run goes on: that happens once a second, and
    # runs inputs again, as many as the machine's speed allows.
    corpus=$build/test-corpus/${name}_fuzz/$k
    rm -rf "$corpus"
    bound=(-runs=$((runs[$name] / splits[$name])) -reload=0)
  fi
  mkdir -p "$corpus"
  # New inputs go to the first folder; the others are only read. -len_control=0 lets inputs
  # grow to the longest at once rather than over hours.
  "${fixed_addresses[@]}" "$build/tests/fuzz/${name}_fuzz" "${bound[@]}" \
    -seed="$(job_seed "$name" "$k")" -max_len="${max_len[$name]}" -len_control=0 \
    -dict="tests/fuzz/$name.dict" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$build/${name}_fuzz-" "$corpus" "tests/fuzz/corpus/$name" \
    "$build/seeds/$name" >"$(job_log "$name" "$k")" 2>&1
}

status=0
if [[ -z $seconds ]]; then
  printf '\n--- committed corpus\n'
  for name in "${targets[@]}"; do
    replay "$name" || status=1
  done
fi

# Every job, longest first; a campaign runs each target as one job.
queue=()
for name in "${targets[@]}"; do
  write_seeds "$name"
  jobs_of_target=${splits[$name]}
  [[ -z $seconds ]] || jobs_of_target=1
  if [[ -z $seconds ]] && ((runs[$name] % jobs_of_target)); then
    echo "$name: ${runs[$name]} inputs do not split into $jobs_of_target jobs" >&2
    exit 2
  fi
  for ((k = 0; k < jobs_of_target; k++)); do
    queue+=("$name $k")
  done
done

started=$SECONDS
declare -A job_status=()
declare -A job_of_pid=()
finish_one() {
  local pid code=0
  wait -n -p pid || code=$?
  job_status[${job_of_pid[$pid]}]=$code
  unset "job_of_pid[$pid]"
}
for job in "${queue[@]}"; do
  while ((${#job_of_pid[@]} >= parallel)); do finish_one; done
  read -r name k <<<"$job"
  fuzz "$name" "$k" &
  job_of_pid[$!]=$job
done
while ((${#job_of_pid[@]})); do finish_one; done

# The reports, in the order of the targets whatever order the jobs ended in.
for name in "${targets[@]}"; do
  jobs_of_target=${splits[$name]}
  if [[ -n $seconds ]]; then
    jobs_of_target=1
    printf '\n--- %s_fuzz (%ss, -max_len=%s)\n' "$name" "$seconds" "${max_len[$name]}"
  else
    printf '\n--- %s_fuzz (%s inputs in %s jobs, -seed=%s and up, -max_len=%s)\n' "$name" \
      "${runs[$name]}" "$jobs_of_target" "$seed" "${max_len[$name]}"
  fi
  for ((k = 0; k < jobs_of_target; k++)); do
    log=$(job_log "$name" "$k")
    if [[ ${job_status["$name $k"]} == 0 ]] && ! reported "$log"; then
      printf 'job %s (-seed=%s): %s; ' "$k" "$(job_seed "$name" "$k")" \
        "$(grep -E '^Done' "$log")"
      grep -E '^#[0-9]+[[:space:]]+DONE' "$log" | tail -n 1
    else
      status=1
      printf 'job %s (-seed=%s) fails:\n' "$k" "$(job_seed "$name" "$k")"
      tail -n 80 "$log"
    fi
  done
done
printf '(%ds for %d jobs, %d at once)\n' $((SECONDS - started)) "${#queue[@]}" "$parallel"
exit "$status"
