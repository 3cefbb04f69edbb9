#!/usr/bin/env bash
# Installs what is missing, builds Velmora and starts it (under Wine on
# Linux, on a private Xvfb display when there is no display).
set -euo pipefail
root="$(cd "$(dirname "$0")" && pwd)"
cd "$root"
case "$(uname -s)" in
  MINGW*|MSYS*|CYGWIN*) exec ./build/bin/Velmora.exe "$@" ;;
esac
"$root/tools/install-deps.sh"
cmake -S . -B build -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw.cmake" >/dev/null
cmake --build build -j "$(nproc 2>/dev/null || echo 2)"
. "$root/tools/test-env.sh"
trap velmora_env_stop EXIT
velmora_env_start build/run-state
# A real run asks the real release service.
unset VELMORA_ENDPOINT_RELEASES_API VELMORA_ENDPOINT_RELEASES_WEB
echo "Velmora is running on display $DISPLAY; close its window to end."
"$VELMORA_WINE" build/bin/Velmora.exe "$@"
