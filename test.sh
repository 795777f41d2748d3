#!/usr/bin/env bash
# Builds everything and runs every test through CTest in the offscreen platform.
# --sanitize: builds with AddressSanitizer and UndefinedBehaviorSanitizer into build-sanitize and
# runs the tests there; any finding fails the test that caused it.
set -euo pipefail
if [ "${1:-}" = "--sanitize" ]; then
  shift
  export TILLORA_BUILD="${TILLORA_BUILD:-$(cd "$(dirname "$0")" && pwd)/build-sanitize}"
  export TILLORA_CMAKE_ARGS="-DTILLORA_SANITIZE=ON"
  # Qt's own plugins and libraries are not built with the sanitizers: their one-time allocations
  # are kept for the process's lifetime and not reported (tests/support/lsan.supp).
  export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:halt_on_error=1:detect_stack_use_after_return=0}"
  export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
  # Qt Test's own limit on one test function (5 minutes) is too short for the kill tests there.
  export QTEST_FUNCTION_TIMEOUT="${QTEST_FUNCTION_TIMEOUT:-1200000}"
  export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$(cd "$(dirname "$0")" && pwd)/tests/support/lsan.supp:print_suppressions=0}"
fi
source "$(dirname "$0")/scripts/setup.sh"
tillora_install_packages
tillora_build
cd "$TILLORA_BUILD"
start=$SECONDS
tillora_children_cpu; before=$TILLORA_CPU
rc=0
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$(nproc)" "$@" || rc=$?
tillora_children_cpu
echo "Tests: $((SECONDS - start)) s wall, $(( (TILLORA_CPU - before) / 100 )) s CPU (user + system) on $(nproc) cores"
exit $rc
