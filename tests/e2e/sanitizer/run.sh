#!/usr/bin/env bash
# End-to-end tests against a development build made with -DTESSALINE_SANITIZE=ON. Any
# AddressSanitizer, LeakSanitizer or UndefinedBehaviorSanitizer report makes the program exit
# non-zero, and the runner fails the scenario whose program printed it.
# Usage: tests/e2e/sanitizer/run.sh <path-to-sanitized-development-tessaline> [scenario...]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# Two frames per allocation: a suppression then matches only what the named library allocated
# itself (see lsan.supp). Options given by the caller come last and win.
asan=detect_leaks=1:abort_on_error=0:malloc_context_size=2
lsan=suppressions=$here/lsan.supp:print_suppressions=0
export ASAN_OPTIONS="$asan${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export LSAN_OPTIONS="$lsan${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
# GLib's slice allocator keeps its blocks for good, which hides a leaked GObject from the leak
# check; with this every slice comes from malloc.
export G_SLICE=always-malloc
export TESSALINE_E2E_SANITIZED=1
exec "$here/../run.sh" "$@"
