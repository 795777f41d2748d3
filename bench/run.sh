#!/usr/bin/env bash
# Builds, generates the large benchmark database once, and runs every benchmark on it.
#   bench/run.sh                 uses the repository's ./build folder
#   bench/run.sh <build folder>  uses that folder (configured first when it is new)
# The database goes to <build folder>/bench-prog; delete that folder to generate a new one.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
build="$(mkdir -p "$build" && cd "$build" && pwd)"

if [ ! -f "$build/build.ninja" ] && [ ! -f "$build/Makefile" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build "$build" --target gen_bigdb
# Every benchmark program the build knows of (bench/bench_*.cpp).
benchmarks=()
for src in "$root"/bench/bench_*.cpp; do
  [ -e "$src" ] && benchmarks+=("$(basename "$src" .cpp)")
done
cmake --build "$build" --target "${benchmarks[@]}"

prog="$build/bench-prog"
if [ ! -f "$prog/dat.db" ]; then
  "$build/bench/gen_bigdb" "$prog"
fi

export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
for b in "${benchmarks[@]}"; do
  echo
  echo "### $b"
  "$build/bench/$b" "$prog"
done
