#!/usr/bin/env bash
# Builds the portable kernels in Release without sanitizers and runs every
# benchmark (bench_* programs): ours against Debian's reference libraries.
# Then the engine's own figures under Wine: opening a two-hour MP3 and
# seeking to its middle, decoding plus stretching against the bare decode,
# how soon keys are heard, a soak (VELMORA_SOAK_SECONDS, default 120;
# VELMORA_SOAK_SECONDS=3600 ./bench.sh for the hour), and the encoding speed
# of each recording format, and every reader's time on its worst shapes at
# 1, 2 and 4 MB. Last, the long fuzzing that the test command
# leaves out: each parser fuzzer for VELMORA_FUZZ_SECONDS (default 120).
set -euo pipefail
root="$(cd "$(dirname "$0")" && pwd)"
cd "$root"
"$root/tools/install-deps.sh"
fuzz_seconds="${VELMORA_FUZZ_SECONDS:-120}"
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMORA_SANITIZE=OFF \
  -DVELMORA_FUZZ_SECONDS="$fuzz_seconds" >/dev/null
cmake --build build-bench -j "$(nproc 2>/dev/null || echo 2)"
for b in build-bench/bin/bench_*; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "$b" --benchmark_min_time=0.2 "$@"
done

echo "== engine under Wine"
cmake -S . -B build -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw.cmake" >/dev/null
cmake --build build -j "$(nproc 2>/dev/null || echo 2)" --target Velmora engine_play engine_bench winprobe desktop_keeper \
  encode_bench velmora_mp3 velmora_ogg settings_bench readers_bench
. "$root/tools/test-env.sh"
trap velmora_env_stop EXIT
velmora_env_start build/bench-state
for b in test_engine_benchmarks bench_engine_throughput bench_engine_latency bench_engine_soak; do
  echo "== $b"
  VELMORA_BIN="$root/build/bin" PYTHONPATH="$root/tests/e2e" python3 "tests/e2e/$b.py"
done
echo "== recording encoders under Wine"
(cd build/bin && "$VELMORA_WINE" ./encode_bench.exe)
echo "== the settings file with a long saved playlist, under Wine"
bench_folder="$(mktemp -d)"
cp build/bin/settings_bench.exe "$bench_folder/"
(cd "$bench_folder" && "$VELMORA_WINE" ./settings_bench.exe 100000 && "$VELMORA_WINE" ./settings_bench.exe 10000)
rm -rf "$bench_folder"
echo "== every reader on its worst shapes, under Wine"
bench_folder="$(mktemp -d)"
cp build/bin/readers_bench.exe "$bench_folder/"
(cd "$bench_folder" && "$VELMORA_WINE" ./readers_bench.exe)
rm -rf "$bench_folder"
echo "== the parser fuzzers, ${fuzz_seconds} s each"
ctest --test-dir build-bench -L fuzz -j 4 --output-on-failure ||
  echo "a fuzzer found an input that fails: it is kept under build-bench/fuzz/<fuzzer>/"
