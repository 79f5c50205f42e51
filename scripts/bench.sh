#!/usr/bin/env bash
# Builds and runs the benchmarks (all of them, or those named: ./scripts/bench.sh normalize).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/build.sh
names=("$@")
if [ ${#names[@]} -eq 0 ]; then
    for path in build/bench/bench_*; do
        # Only programs: the build also leaves bench_*_autogen folders here.
        [ -f "$path" ] && [ -x "$path" ] && names+=("${path##*/bench_}")
    done
fi
for name in "${names[@]}"; do
    echo "== bench_$name"
    "./build/bench/bench_$name"
done
