#!/usr/bin/env bash
# Runs every test of qarconv: the native suite, the same suite under
# AddressSanitizer and UndefinedBehaviorSanitizer, the runs with several
# workers under ThreadSanitizer, the include graph against the layers,
# clang-format over every
# source, clang-tidy on every source, and the 32-bit Windows build under Wine
# (its unit suite, the comparison with the native converter, the release of
# scripts/release.sh with its Debian package and Windows zip tried as they are
# shipped, and the tests that drive the Windows tool on an Xvfb display).
# Installs what is missing first.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

scripts/install-deps.sh

jobs=$(nproc)
step() { printf '\n==> %s\n' "$*" >&2; }

step "native build and tests"
cmake --preset native >/dev/null
cmake --build --preset native -j "$jobs"
ctest --preset native -j "$jobs"

step "sanitizer build and tests (AddressSanitizer, UndefinedBehaviorSanitizer)"
cmake --preset asan >/dev/null
cmake --build --preset asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --preset asan -j "$jobs"

step "thread sanitizer build and the runs with several workers (ThreadSanitizer)"
cmake --preset tsan >/dev/null
cmake --build --preset tsan -j "$jobs"
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 ctest --preset tsan -j "$jobs"

step "layers"
/usr/bin/python3 scripts/check-layers.py

step "clang-format"
git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror
echo "clang-format: every source is formatted" >&2

step "clang-tidy on every source"
# The win32 build's compile commands are those of the Windows tool's sources.
cmake --preset win32 >/dev/null
scripts/tidy.sh build/native build/win32

step "win32 build and tests under Wine"
cmake --preset win32 >/dev/null
cmake --build --preset win32 -j "$jobs"

export WINEPREFIX="${WINEPREFIX:-$root/build/wine-prefix}"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export LANG=ja_JP.UTF-8
xvfb_pid=
if [ -z "${DISPLAY:-}" ]; then
  for display in $(seq 90 120); do
    [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ] && continue
    Xvfb ":$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    export DISPLAY=":$display"
    break
  done
  trap '[ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null; wineserver -k 2>/dev/null || true' EXIT
  for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X${DISPLAY#:}" ] && break; sleep 0.1; done
fi
# The first start of a new prefix sets it up; do it once, before the timed tests.
timeout 300 wineboot -i >/dev/null 2>&1 || true
ctest --preset win32
