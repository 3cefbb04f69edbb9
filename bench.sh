#!/usr/bin/env bash
# Builds the portable kernels in Release without sanitizers and runs every
# benchmark (bench_* programs): ours against Debian's reference libraries.
# Then the engine's own figures under Wine: opening a two-hour MP3 and
# seeking to its middle, decoding plus stretching a minute of audio, and the
# encoding speed of each recording format.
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

echo "== engine under Wine"
cmake -S . -B build -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw.cmake" >/dev/null
cmake --build build -j "$(nproc 2>/dev/null || echo 2)" --target engine_play encode_bench velmora_mp3 velmora_ogg
. "$root/tools/test-env.sh"
trap velmora_env_stop EXIT
velmora_env_start build/bench-state
VELMORA_BIN="$root/build/bin" PYTHONPATH="$root/tests/e2e" python3 tests/e2e/test_engine_benchmarks.py
echo "== recording encoders under Wine"
(cd build/bin && /usr/lib/wine/wine64 ./encode_bench.exe)
