#!/usr/bin/env bash
# Builds the portable kernels in Release without sanitizers and runs every
# benchmark (bench_* programs): ours against Debian's reference libraries.
set -euo pipefail
root="$(cd "$(dirname "$0")" && pwd)"
cd "$root"
"$root/tools/install-deps.sh"
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMORA_SANITIZE=OFF >/dev/null
cmake --build build-bench -j "$(nproc 2>/dev/null || echo 2)"
for b in build-bench/bin/bench_*; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "$b" --benchmark_min_time=0.2 "$@"
done
