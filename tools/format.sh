#!/usr/bin/env bash
# Applies the house style (.clang-format) to every C and C++ file in the
# tree, or with --check lists the files that drift from it and fails.
# Only Debian's clang-format 14 is used: other versions lay some constructs
# out differently, and the check must mean the same everywhere.
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
tool="$(command -v clang-format-14 || true)"
if [ -z "$tool" ]; then
  echo "clang-format-14 is missing (tools/install-deps.sh installs it)"
  exit 2
fi
# Tracked files and new ones not yet added (but not ignored), as they are now.
files=()
while IFS= read -r f; do
  [ -f "$f" ] && files+=("$f")
done < <(git ls-files --cached --others --exclude-standard '*.cpp' '*.h' '*.c' | sort -u)
jobs="$(nproc 2>/dev/null || echo 2)"
if [ "${1:-}" = "--check" ]; then
  # clang-format names each drifting file in its errors; its exit status
  # decides, so that a file it cannot read fails the check too.
  report="$(mktemp)"
  printf '%s\0' "${files[@]}" | xargs -0 -P "$jobs" -n 32 "$tool" --dry-run --Werror 2>"$report" >/dev/null
  status=$?
  mapfile -t drifted < <(sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: error: code should be clang-formatted.*/\1/p' "$report" |
    sort -u)
  if [ "$status" -ne 0 ] || [ ${#drifted[@]} -gt 0 ]; then
    if [ ${#drifted[@]} -gt 0 ]; then
      echo "These files drift from .clang-format (run tools/format.sh):"
      printf '  %s\n' "${drifted[@]}"
    else
      cat "$report"
    fi
    rm -f "$report"
    exit 1
  fi
  rm -f "$report"
  echo "formatting: ${#files[@]} files follow .clang-format"
  exit 0
fi
printf '%s\0' "${files[@]}" | xargs -0 -P "$jobs" -n 16 "$tool" -i
