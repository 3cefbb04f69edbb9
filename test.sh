#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test:
# the Windows program and its tests under Wine, and the portable kernels'
# native tests (comparisons with Debian's libraries, fuzzers).
set -uo pipefail
root="$(cd "$(dirname "$0")" && pwd)"
cd "$root"
jobs="$(nproc 2>/dev/null || echo 2)"

"$root/tools/install-deps.sh" || { echo "dependency installation failed"; exit 1; }

# The house style and the map are part of the test: a drifting file, or a
# file the map names that the tree no longer holds, fails the run, after
# every test has still run and reported.
format_status=0
"$root/tools/format.sh" --check || format_status=1
map_status=0
python3 "$root/tools/check_map.py" || map_status=1

cmake -S . -B build -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw.cmake" >build-configure.log 2>&1 \
  || { cat build-configure.log; echo "configure (Windows) failed"; exit 1; }
cmake --build build -j "$jobs" || { echo "build (Windows) failed"; exit 1; }
cmake -S . -B build-native -G Ninja >build-native-configure.log 2>&1 \
  || { cat build-native-configure.log; echo "configure (native) failed"; exit 1; }
cmake --build build-native -j "$jobs" || { echo "build (native) failed"; exit 1; }
rm -f build-configure.log build-native-configure.log

. "$root/tools/test-env.sh"
trap velmora_env_stop EXIT
trap 'exit 130' INT TERM
rm -rf build/test-state
velmora_env_start build/test-state

status=0
ctest --test-dir build-native --output-on-failure -j "$jobs" | tee build/test-state/native.txt || status=1
ctest --test-dir build --output-on-failure -j 4 | tee build/test-state/windows.txt || status=1

# One closing line for both runs.
count() { grep -Eo '[0-9]+ tests failed out of [0-9]+' "$1" | tail -1; }
total=0; failed=0
for f in build/test-state/native.txt build/test-state/windows.txt; do
  line="$(count "$f")"
  if [ -n "$line" ]; then
    failed=$((failed + $(echo "$line" | awk '{print $1}')))
    total=$((total + $(echo "$line" | awk '{print $NF}')))
  else
    # ctest prints "100% tests passed, 0 tests failed out of N"
    :
  fi
done
echo "$((total - failed)) passed, $failed failed"
[ "$failed" -eq 0 ] || status=1
if [ "$format_status" -ne 0 ]; then
  echo "formatting: some files drift from .clang-format (listed at the start)"
  status=1
fi
if [ "$map_status" -ne 0 ]; then
  echo "the map: DEVELOPERS.md names files the tree does not hold (listed at the start)"
  status=1
fi
exit $status
