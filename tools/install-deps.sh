#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need (listed in
# tools/apt-packages.txt), and nothing when they are all there.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
missing=()
while read -r pkg; do
  [ -z "$pkg" ] && continue
  case "$pkg" in \#*) continue ;; esac
  # A tool that is already on the PATH from elsewhere (Node.js bundling npm,
  # a python3 of its own) counts as present.
  case "$pkg" in
    nodejs|npm|python3|cmake|clang|g++|sox) command -v "$pkg" >/dev/null 2>&1 && continue ;;
  esac
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
done < "$here/apt-packages.txt"
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
