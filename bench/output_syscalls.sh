#!/usr/bin/env bash
# What each output file costs in directory operations, and the time of a
# whole conversion with 1, 4, 8 and the default number of workers, on the
# sample disc. strace -f -c counts the calls of one run per worker count:
# opens (open, openat), links (link, linkat) and renames (rename, renameat,
# renameat2) per file written; hyperfine times the runs into a fresh folder
# each (the folder is emptied before every run, outside the timing).
# usage: bench/output_syscalls.sh [BUILD_DIR] [JOBS...]   (default: build/native, all)
set -euo pipefail

build=${1:-build/native}
shift || true
jobs=${*:-all}
qarconv=$build/qarconv
if [ ! -x "$qarconv" ]; then
  echo "output_syscalls: build qarconv first ($qarconv)" >&2
  exit 1
fi

base=/tmp
[ -d /dev/shm ] && [ -w /dev/shm ] && base=/dev/shm
work=$(mktemp -d "$base/qarconv-syscalls.XXXXXX")
trap 'rm -rf "$work"' EXIT
game=$("$qarconv" sample-disc "$work/disc")

counts() {
  # $1: the label, $2...: the worker option
  local label=$1
  shift
  rm -rf "$work/out" && mkdir "$work/out"
  strace -f -c -o "$work/strace.txt" -e trace=open,openat,link,linkat,rename,renameat,renameat2 \
    "$qarconv" convert -q --game "$game" --out "$work/out" "$@" $jobs
  local files
  files=$(find "$work/out" -type f | wc -l)
  awk -v label="$label" -v files="$files" '
    $NF ~ /^(open|openat)$/ { opens += $4 }
    $NF ~ /^(link|linkat)$/ { links += $4 }
    $NF ~ /^(rename|renameat|renameat2)$/ { renames += $4 }
    END {
      printf "%-9s %6d files  opens/file %.2f  links/file %.2f  renames/file %.2f\n",
             label, files, opens / files, links / files, renames / files
    }' "$work/strace.txt"
}

echo "directory operations per output file ($jobs):"
counts "jobs 1" --jobs 1
counts "jobs 4" --jobs 4
counts "jobs 8" --jobs 8
counts "default"

hyperfine --warmup 1 --min-runs 10 -N --prepare "rm -rf $work/out" \
  -n "jobs 1" "$qarconv convert -q --game $game --out $work/out --jobs 1 $jobs" \
  -n "jobs 4" "$qarconv convert -q --game $game --out $work/out --jobs 4 $jobs" \
  -n "jobs 8" "$qarconv convert -q --game $game --out $work/out --jobs 8 $jobs" \
  -n "default" "$qarconv convert -q --game $game --out $work/out $jobs"
