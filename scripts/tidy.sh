#!/usr/bin/env bash
# clang-tidy over the engine's sources (engine/, jobs/, graphics/, output/, audio/,
# platform/file_posix.cpp) with the compile commands of a native build; every
# finding is an error.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/native}
[ -f "$build/compile_commands.json" ] || { echo "tidy: no $build/compile_commands.json; configure first" >&2; exit 2; }
log=$(mktemp)
trap 'rm -f "$log"' EXIT
status=0
ls engine/*.cpp jobs/*.cpp graphics/*.cpp output/*.cpp audio/*.cpp platform/file_posix.cpp |
  xargs -P "$(nproc)" -n 1 clang-tidy -p "$build" --quiet >"$log" 2>&1 || status=$?
grep -v -E '^[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$|^Suppressed [0-9]+ warnings|^Use -header-filter' "$log" || true
if [ "$status" -ne 0 ]; then
  echo "tidy: findings above" >&2
  exit 1
fi
echo "tidy: clean" >&2
