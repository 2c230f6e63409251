#!/usr/bin/env bash
# clang-tidy over the engine's sources (engine/, graphics/, output/, audio/,
# platform/file_posix.cpp) with the compile commands of a native build.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/native}
[ -f "$build/compile_commands.json" ] || { echo "tidy: no $build/compile_commands.json; configure first" >&2; exit 2; }
files=$(ls engine/*.cpp graphics/*.cpp output/*.cpp audio/*.cpp platform/file_posix.cpp)
# shellcheck disable=SC2086
clang-tidy -p "$build" --quiet $files 2>&1 | grep -v -E '^[0-9]+ warnings? generated\.$' || true
# A second, quiet pass decides the exit status (warnings are errors).
# shellcheck disable=SC2086
clang-tidy -p "$build" --quiet $files >/dev/null 2>&1
echo "tidy: clean" >&2
