#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test:
# the Windows program and its tests under Wine, and the portable kernels'
# native tests (comparisons with Debian's libraries, fuzzers).
#
#   ./test.sh                    everything, with the style and map checks
#   ./test.sh windows [REGEX]    only the Windows tests (those REGEX matches)
#   ./test.sh native [REGEX]     only the native ones
# The last two build only their own tree and leave the checks out: they are
# for rerunning what a change touched, not for landing it.
set -uo pipefail
root="$(cd "$(dirname "$0")" && pwd)"
cd "$root"
jobs="$(nproc 2>/dev/null || echo 2)"
trees="${1:-all}"
case "$trees" in
  all | windows | native) ;;
  *) echo "usage: ./test.sh [windows|native [REGEX]]"; exit 2 ;;
esac
only=()
[ -n "${2:-}" ] && only=(-R "$2")

"$root/tools/install-deps.sh" || { echo "dependency installation failed"; exit 1; }

# The house style and the map are part of the test: a drifting file, or a
# file the map names that the tree no longer holds, fails the run, after
# every test has still run and reported.
format_status=0
map_status=0
if [ "$trees" = all ]; then
  "$root/tools/format.sh" --check || format_status=1
  python3 "$root/tools/check_map.py" || map_status=1
fi

if [ "$trees" != native ]; then
  cmake -S . -B build -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw.cmake" >build-configure.log 2>&1 \
    || { cat build-configure.log; echo "configure (Windows) failed"; exit 1; }
  cmake --build build -j "$jobs" || { echo "build (Windows) failed"; exit 1; }
  rm -f build-configure.log
fi
if [ "$trees" != windows ]; then
  cmake -S . -B build-native -G Ninja >build-native-configure.log 2>&1 \
    || { cat build-native-configure.log; echo "configure (native) failed"; exit 1; }
  cmake --build build-native -j "$jobs" || { echo "build (native) failed"; exit 1; }
  rm -f build-native-configure.log
fi

. "$root/tools/test-env.sh"
trap velmora_env_stop EXIT
trap 'exit 130' INT TERM
rm -rf build/test-state
velmora_env_start build/test-state

status=0
reports=()
if [ "$trees" != windows ]; then
  reports+=(build/test-state/native.txt)
  ctest --test-dir build-native --output-on-failure -j "$jobs" "${only[@]}" | tee build/test-state/native.txt || status=1
fi
if [ "$trees" != native ]; then
  reports+=(build/test-state/windows.txt)
  ctest --test-dir build --output-on-failure -j 4 "${only[@]}" | tee build/test-state/windows.txt || status=1
fi

# One closing line for the runs; ctest ends each with "... N tests failed
# out of M" (and "No tests were found" when a REGEX matches none).
total=0; failed=0
for f in "${reports[@]}"; do
  line="$(grep -Eo '[0-9]+ tests failed out of [0-9]+' "$f" | tail -1)"
  [ -n "$line" ] || continue
  failed=$((failed + $(echo "$line" | awk '{print $1}')))
  total=$((total + $(echo "$line" | awk '{print $NF}')))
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
