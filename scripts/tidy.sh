#!/usr/bin/env bash
# scripts/tidy.sh [NATIVE_BUILD [WIN32_BUILD]]
# clang-tidy over every source of the program: the engine's (engine/, jobs/,
# graphics/, output/, audio/, platform/file_posix.cpp) and the command line's
# (cli/) with the compile commands of a native build, and the Windows tool's
# (shell/, platform/file_win32.cpp) with those of the win32 build, which
# clang reads for the mingw target with the mingw C++ headers. Every finding
# is an error. Without a configured win32 build the Windows sources are left
# out, and the script says so.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/native}
win32=${2:-build/win32}
[ -f "$build/compile_commands.json" ] || { echo "tidy: no $build/compile_commands.json; configure first" >&2; exit 2; }
log=$(mktemp)
trap 'rm -f "$log"' EXIT
status=0
ls engine/*.cpp jobs/*.cpp graphics/*.cpp output/*.cpp audio/*.cpp platform/file_posix.cpp cli/*.cpp cli/docs/*.cpp |
  xargs -P "$(nproc)" -n 1 clang-tidy -p "$build" --quiet >"$log" 2>&1 || status=$?

# The mingw compiler's own C++ headers, in the order it searches them.
mingw=i686-w64-mingw32-g++-posix
if [ -f "$win32/compile_commands.json" ] && command -v "$mingw" >/dev/null; then
  target=(--extra-arg=--target=i686-w64-mingw32)
  while read -r folder; do
    target+=("--extra-arg=-isystem$folder")
  done < <(echo | "$mingw" -std=c++20 -E -x c++ - -v 2>&1 |
    sed -n '/^#include <...> search starts here:/,/^End of search list/p' | sed -n 's/^ \(.*\/include\/c++.*\)$/\1/p')
  ls shell/*.cpp platform/file_win32.cpp |
    xargs -P "$(nproc)" -n 1 clang-tidy -p "$win32" --quiet "${target[@]}" >>"$log" 2>&1 || status=$?
else
  echo "tidy: no $win32/compile_commands.json or no $mingw: shell/ and platform/file_win32.cpp not checked" >&2
fi
grep -v -E '^[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$|^Suppressed [0-9]+ warnings|^Use -header-filter' "$log" || true
if [ "$status" -ne 0 ]; then
  echo "tidy: findings above" >&2
  exit 1
fi
echo "tidy: clean" >&2
