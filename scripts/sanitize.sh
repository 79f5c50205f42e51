#!/usr/bin/env bash
# Builds the suite with a sanitizer into build-<kind> and runs every test under it.
# Usage: ./scripts/sanitize.sh thread|address [ctest arguments]
set -euo pipefail
cd "$(dirname "$0")/.."
kind="${1:-address}"
shift || true
case "$kind" in
thread) flags="-fsanitize=thread" ;;
address) flags="-fsanitize=address,undefined -fno-omit-frame-pointer" ;;
*) echo "usage: $0 thread|address [ctest arguments]" >&2; exit 2 ;;
esac
./scripts/install-deps.sh
cmake -S . -B "build-$kind" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSORVANEL_SANITIZE="$kind" \
    -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" >/dev/null
cmake --build "build-$kind" -j"$(nproc)"
root="$(pwd)"
cd "build-$kind"
# Qt itself is not instrumented: what happens inside it is not judged, and
# tests/support/tsan makes its locks and queued calls visible (what it cannot
# reach is excused in its suppressions file).
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 ignore_noninstrumented_modules=1 suppressions=$root/tests/support/tsan/suppressions.txt ${TSAN_OPTIONS:-}"
export ASAN_OPTIONS="detect_leaks=0 ${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="halt_on_error=1 print_stacktrace=1 ${UBSAN_OPTIONS:-}"
ctest --output-on-failure -j"$(nproc)" "$@"
