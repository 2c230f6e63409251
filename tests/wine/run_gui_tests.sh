#!/usr/bin/env bash
# run_gui_tests.sh TOOL_EXE DRIVER_EXE PROBE_DLL CLI_EXE WORK_DIR
#
# Runs the Windows tool under Wine, driven by qar_gui_driver, then checks that
# the fighter pictures the tool wrote are byte for byte those of the
# command-line converter (the win32 qarconv.exe, also under Wine) for the same
# disc and fighter. Uses $DISPLAY when set, else an Xvfb display of its own;
# WINEPREFIX defaults to wine-prefix beside the tool in the build folder.
# Screenshots land in WORK_DIR/screenshots as PNG files. Ends with the line
# "N passed, M failed" and a non-zero status on any failure.
#
# Every Wine program runs under a time limit, and all of them together within
# one below the test's own (900 s), so that a stuck program or wineserver
# ends as a failure here; this prefix's wineserver, and with it whatever still
# runs there, is ended on the way out.
set -uo pipefail
tool=$1 driver=$2 probe=$3 cli=$4 work=$5

build_dir=$(cd "$(dirname "$tool")" && pwd)
export WINEPREFIX="${WINEPREFIX:-$build_dir/wine-prefix}"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export LANG=ja_JP.UTF-8 LC_ALL=ja_JP.UTF-8

deadline=$((SECONDS + 840))
# bounded LIMIT COMMAND...: runs COMMAND for at most LIMIT seconds, and not
# past the deadline; status 124 when it was stopped.
bounded() {
  local limit=$1 left=$((deadline - SECONDS))
  shift
  [ "$left" -lt "$limit" ] && limit=$left
  [ "$limit" -lt 1 ] && limit=1
  timeout -k 10 "$limit" "$@"
}

xvfb_pid=
read_only=
stop_all() {
  timeout 30 wineserver -k 2>/dev/null
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null; wait "$xvfb_pid" 2>/dev/null; fi
  if [ -n "$read_only" ]; then umount "$read_only" 2>/dev/null; fi
}
trap stop_all EXIT
if [ -z "${DISPLAY:-}" ]; then
  for display in $(seq 57 99); do
    [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ] && continue
    Xvfb ":$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    export DISPLAY=":$display"
    break
  done
  [ -n "$xvfb_pid" ] || { echo "run_gui_tests: no free X display for Xvfb"; echo "0 passed, 1 failed"; exit 1; }
  for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X${DISPLAY#:}" ] && break; sleep 0.1; done
fi

# A new prefix is set up once; Wine then draws the windows' frames itself
# (no window manager on Xvfb), so that the screenshots show the captions.
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  bounded 300 wineboot -i >/dev/null 2>&1 || true
fi
# Wine draws the caption buttons with Marlett, which Debian's fonts-wine holds
# but a new prefix does not always get; without it the buttons show letters.
marlett=/usr/share/wine/fonts/marlett.ttf
if [ -f "$marlett" ] && [ ! -f "$WINEPREFIX/drive_c/windows/Fonts/marlett.ttf" ]; then
  mkdir -p "$WINEPREFIX/drive_c/windows/Fonts" && cp "$marlett" "$WINEPREFIX/drive_c/windows/Fonts/"
fi
if ! grep -qs '"Managed"="N"' "$WINEPREFIX/user.reg"; then
  bounded 60 wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
fi

umount "$work/readonly" 2>/dev/null
rm -rf "$work"
mkdir -p "$work/screenshots"
# A read-only folder for the output-folder checks: a read-only tmpfs, since
# Wine's files are those of this user and root may write past mode bits. The
# driver leaves the check out when there is none.
mkdir -p "$work/readonly"
if mount -t tmpfs -o ro,size=64k tmpfs "$work/readonly" 2>/dev/null; then
  read_only="$work/readonly"
elif [ "$(id -u)" -ne 0 ]; then
  chmod 555 "$work/readonly"
else
  rmdir "$work/readonly"
fi
win() { bounded 30 winepath -w "$1" 2>/dev/null; }

passed=0 failed=0
count() {
  passed=$((passed + $(grep -c '^ok - ' "$1")))
  failed=$((failed + $(grep -c '^not ok - ' "$1")))
}

# Runs the driver (its arguments after the four common ones), its output
# into LOG; tells a driver that did not end in time, or failed without saying
# why: drive LIMIT LOG [DISC_IMAGE].
drive() {
  local limit=$1 log=$2 status start=$SECONDS
  shift 2
  bounded "$limit" wine "$driver" "$(win "$tool")" "$(win "$probe")" "$(win "$work")" "$(win "$work/screenshots")" \
    "$@" 2>"${log%.log}.err" | tee "$log"
  status=${PIPESTATUS[0]}
  count "$log"
  if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
    echo "not ok - the driver did not end in time, stopped after $((SECONDS - start)) s; last: $(grep -v '^    ' "$log" | tail -1)"
    failed=$((failed + 1))
  elif [ "$status" -ne 0 ] && ! grep -q '^not ok - ' "$log"; then
    echo "not ok - the driver exited with status $status"; tail -5 "${log%.log}.err"
    failed=$((failed + 1))
  fi
}
drive 600 "$work/driver.log"

# Runs a check that prints its figures when it holds and why not otherwise,
# and tells it as one TAP line: tell GOOD BAD COMMAND...
tell() {
  local good=$1 bad=$2 why
  shift 2
  if why=$("$@"); then
    echo "ok - $good ($why)"
    passed=$((passed + 1))
  else
    echo "not ok - $bad: $why"
    failed=$((failed + 1))
  fi
}

# The tool's fighter pictures against the command line's, same disc, same
# fighter: EXT is the files' extension, the rest the options of convert.
fighter_check() {
  local ext="$1" out="$work/cli-fighter-$1" gui="$work/main"
  shift
  mkdir -p "$out"
  bounded 180 wine "$cli" convert --game "$(win "$work/disc/DVKT_418.06")" --out "$(win "$out")" "$@" fighter:0 \
    >/dev/null 2>"$out.err" || { echo "qarconv.exe convert failed: $(tail -1 "$out.err")"; return 1; }
  local cli_files gui_files
  cli_files=$(cd "$out" && ls P00_*."$ext" 2>/dev/null)
  gui_files=$(cd "$gui" && ls P00_*."$ext" 2>/dev/null)
  [ -n "$cli_files" ] || { echo "the command line wrote no P00_ $ext files"; return 1; }
  [ "$cli_files" = "$gui_files" ] || { echo "the two wrote different files"; return 1; }
  for f in $cli_files; do cmp -s "$out/$f" "$gui/$f" || { echo "$f differs"; return 1; }; done
  echo "$(echo "$cli_files" | wc -l) files"
}
tell "the tool's fighter BMPs are byte for byte those of qarconv.exe convert fighter:0" \
  "the tool's fighter BMPs against qarconv.exe convert fighter:0" \
  fighter_check BMP

# With PNG on, the same fighter as qarconv.exe convert --format png writes it.
tell "with PNG on, the tool's fighter PNGs are byte for byte those of qarconv.exe convert --format png fighter:0" \
  "the tool's fighter PNGs against qarconv.exe convert --format png fighter:0" \
  fighter_check PNG --format png

# すべて wrote the files of every job into one folder, a later file of a name
# over an earlier one, as qarconv.exe convert all does with its flat layout.
all_check() {
  local out="$work/cli-all" gui="$work/all"
  [ -d "$gui" ] || { echo "the tool's すべて folder is missing"; return 1; }
  bounded 300 wine "$cli" convert --game "$(win "$work/alldisc/DVKT_418.06")" --out "$(win "$out")" --jobs 2 all \
    >"$work/cli-all.err" 2>&1 || { echo "qarconv.exe convert all failed: $(tail -1 "$work/cli-all.err")"; return 1; }
  diff -rq -x qarconv-gui.exe "$out" "$gui" >"$work/all.diff" || { echo "$(head -3 "$work/all.diff")"; return 1; }
  echo "$(find "$out" -type f | wc -l) files"
}

# The closing line after すべて counts the writes as qarconv.exe's summary,
# the last line it prints, counts them: the later files of a name too.
all_count_check() {
  local told summary cli
  told=$(sed -n 's/^# すべて closing line: \([0-9]*\) files written.*/\1/p' "$work/driver.log")
  summary=$(grep -v '^[[:space:]]*$' "$work/cli-all.err" | tail -1)
  cli=$(printf '%s\n' "$summary" | grep -o '[0-9][0-9]*' | head -1)
  [ -n "$told" ] || { echo "the driver told no closing line after すべて"; return 1; }
  [ "$told" = "$cli" ] || { echo "the tool told $told files, qarconv.exe's summary: $summary"; return 1; }
  echo "$told files written"
}
tell "すべて wrote byte for byte the files of qarconv.exe convert all" \
  "すべて against qarconv.exe convert all" \
  all_check
tell "the closing line after すべて tells as many files written as qarconv.exe convert all's summary" \
  "the closing line after すべて against qarconv.exe convert all's summary" \
  all_count_check

# A second session opens a disc image of the same test disc (made as game DVDs
# are mastered) and converts the same fighter: the same files, byte for byte.
genisoimage -quiet -udf -iso-level 1 -o "$work/disc.iso" "$work/disc"
drive 240 "$work/driver-image.log" "$(win "$work/disc.iso")"
image_check() {
  local folder_files image_files
  folder_files=$(cd "$work/main" && ls P00_*.BMP 2>/dev/null)
  image_files=$(cd "$work/image" && ls P00_*.BMP 2>/dev/null)
  [ -n "$image_files" ] || { echo "the tool wrote no P00_ files from the image"; return 1; }
  [ "$folder_files" = "$image_files" ] || { echo "the image gave other files than the folder"; return 1; }
  for f in $image_files; do cmp -s "$work/main/$f" "$work/image/$f" || { echo "$f differs"; return 1; }; done
  echo "$(echo "$image_files" | wc -l) files"
}
tell "the tool's fighter BMPs from a disc image are byte for byte those from the folder" \
  "the tool's fighter BMPs from a disc image against those from the folder" \
  image_check

for shot in "$work"/screenshots/*.bmp; do
  [ -e "$shot" ] && /usr/bin/convert "$shot" "${shot%.bmp}.png" && rm -f "$shot"
done
echo "screenshots: $work/screenshots"
# The long job's frames and the game folders are large; a failed run keeps
# the folders for a look.
rm -rf "$work/main"/P02_*.BMP "$work/closing" "$work/held"
[ "$failed" -eq 0 ] && rm -rf "$work/disc" "$work/disc.iso" "$work"/refused* "$work/alldisc" "$work/all" \
  "$work/cli-all" "$work/all-cancelled" "$work/folders" "$work"/drop*

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
