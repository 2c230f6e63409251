#!/usr/bin/env bash
# install.sh CMAKE BUILD_DIR WORK_DIR
# Installs the build below a fresh prefix and checks what a user gets: the
# converter, its manual page in English and in Japanese (each rendered by man
# and by groff without a warning, telling exactly the options that --help
# tells in its language, showing each of its commands) and its bash
# completion (found by bash, offering the commands, the options of --help and
# the jobs).
set -euo pipefail
cmake=$1 build=$2 work=$3
rm -rf "$work"
mkdir -p "$work"
prefix=$work/prefix
"$cmake" --install "$build" --prefix "$prefix" >"$work/install.log"

failed=0
fail() { echo "install: $*" >&2; failed=1; }

bin=$prefix/bin/qarconv
page=$prefix/share/man/man1/qarconv.1
completion=$prefix/share/bash-completion/completions/qarconv
# The manual in each language that --help is shown in: the locale that
# shows it, its page below share/man, and the headings of its first and its
# exit status's sections (a dot for a space). The checks after the loop over
# them read the English one (man.C.txt, help.C.txt).
manuals=(
  "C.UTF-8 man1/qarconv.1 NAME EXIT.STATUS"
  "ja_JP.UTF-8 ja/man1/qarconv.1 名前 終了ステータス"
)
for manual in "${manuals[@]}"; do
  read -r _ path _ <<<"$manual"
  for file in "$bin" "$prefix/share/man/$path" "$completion"; do
    [ -f "$file" ] || { echo "install: $file is not installed" >&2; exit 1; }
  done
done
[ -x "$bin" ] || fail "$bin is not executable"
"$bin" --version | grep -q '^qarconv ' || fail "the installed qarconv does not run"

# Options as words that start with - or --, after a space, a bracket, a bar
# or a comma ("sample-disc" and "N-M" are none).
options() { grep -oE '(^|[][ |(,])--?[a-z][a-z0-9-]*' | sed -E 's/^[][ |(,]//' | sort -u; }
for manual in "${manuals[@]}"; do
  read -r locale path name exit_status <<<"$manual"
  language=${locale%%_*} language=${language%%.*}
  # locale -a names UTF-8 "utf8".
  locale -a 2>/dev/null | tr -d - | grep -qixF "${locale//-/}" ||
    { fail "no locale $locale to read $path in (scripts/install-deps.sh makes it)"; continue; }
  shown=$prefix/share/man/$path
  # man reads the page under the locale of its language; groff is told to
  # report every warning it has.
  LANG=$locale MANWIDTH=100 man --warnings -l "$shown" >"$work/man.$language.txt" 2>"$work/man.$language.err" ||
    fail "man -l $path failed"
  [ -s "$work/man.$language.err" ] && fail "man warns on $path: $(head -3 "$work/man.$language.err")"
  groff -k -ww -z -man -Tutf8 "$shown" >"$work/groff.$language.err" 2>&1 || fail "groff fails on $path"
  [ -s "$work/groff.$language.err" ] && fail "groff warns on $path: $(head -3 "$work/groff.$language.err")"
  grep -q "^$name\$" "$work/man.$language.txt" && grep -q "^${exit_status/./ }\$" "$work/man.$language.txt" ||
    fail "$path renders without its sections"
  env -u LC_ALL -u LC_MESSAGES LANG="$locale" "$bin" --help >"$work/help.$language.txt"
  options <"$work/help.$language.txt" >"$work/help.$language.options"
  options <"$work/man.$language.txt" >"$work/man.$language.options"
  [ -s "$work/help.$language.options" ] || fail "no option found in --help under $locale"
  diff -u "$work/help.$language.options" "$work/man.$language.options" >"$work/options.diff" ||
    fail "--help under $locale (-) and $path (+) tell different options: $(grep -E '^[-+]-{1,2}[a-z]' "$work/options.diff" | tr '\n' ' ')"
  # Commands: the words after "qarconv" on the usage lines of --help.
  commands=$(sed -n -E 's/^  qarconv ([a-z][a-z-]*).*/\1/p' "$work/help.$language.txt" | sort -u)
  [ -n "$commands" ] || fail "no command found in --help under $locale"
  for command in $commands; do
    grep -q "^ *qarconv $command" "$work/man.$language.txt" || fail "$path does not show the command $command"
  done
done

bash -c "source '$completion' && complete -p qarconv" 2>&1 | grep -q -- '-F _qarconv qarconv' ||
  fail "bash does not find the completion of qarconv"
# What the completion offers for a command line ending in `line`.
offered() {
  bash -c '
    source "$1"
    COMP_LINE=$2 COMP_POINT=${#2}
    read -ra COMP_WORDS <<<"$2"
    [ "${2: -1}" = " " ] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    _qarconv
    printf "%s\n" "${COMPREPLY[@]}"' _ "$completion" "$1" | sort -u
}
commands=$(sed -n -E 's/^  qarconv ([a-z][a-z-]*).*/\1/p' "$work/help.C.txt" | sort -u)
for command in $commands; do
  offered "qarconv " | grep -qx -- "$command" || fail "the completion does not offer the command $command"
done
grep -v -x -e --version "$work/help.C.options" >"$work/convert.options"
offered "qarconv convert -" >"$work/completion.options"
missing=$(comm -23 "$work/convert.options" "$work/completion.options" | tr '\n' ' ')
[ -z "$missing" ] || fail "the completion does not offer $missing"
for job in fighters gallery other voice all fighter:0 fighter:47; do
  offered "qarconv convert --game x " | grep -qx -- "$job" || fail "the completion does not offer the job $job"
done
offered "qarconv convert --layout " | tr '\n' ' ' | grep -qx 'flat tree ' || fail "the completion does not offer the layouts"

# Every option that takes one of some words is completed with them, and its
# short form like its long one.
for option in $(grep -oE -- '--[a-z]+ [a-z]+(\|[a-z]+)+' "$work/help.C.txt" | sort -u | tr ' ' '='); do
  name=${option%%=*} words=$(echo "${option#*=}" | tr '|' ' ')
  offered "qarconv convert $name " | tr '\n' ' ' | grep -qx "$words " || fail "the completion does not offer $words for $name"
done
for short in $(grep -oE '^  -[a-z], --[a-z]+' "$work/help.C.txt" | sed -E 's/^  (-[a-z]), .*/\1/'); do
  offered "qarconv convert -" | grep -qx -- "$short" || fail "the completion does not offer $short"
done

# The manual's examples paste as a terminal of 80 columns shows them: no line
# is wider, and each command (its lines joined at their closing backslash)
# runs as it stands, with the disc's paths pointed at the sample disc and /tmp
# at this test's folder.
MANWIDTH=80 man -l "$page" 2>/dev/null >"$work/man80.txt"
sed -n '/^EXAMPLES/,/^[A-Z]/p' "$work/man80.txt" >"$work/examples.txt"
awk 'length > 80 { print; bad = 1 } END { exit bad }' "$work/man80.txt" >"$work/wide.txt" ||
  fail "the manual is wider than 80 columns: $(head -2 "$work/wide.txt")"
awk '/^ +qarconv / { going = 1 } going { sub(/^ +/, ""); line = line $0 }
     going && !/\\$/ { print line; line = ""; going = 0 } going { sub(/\\$/, "", line) }' \
  "$work/examples.txt" >"$work/commands.txt"
[ "$(wc -l <"$work/commands.txt")" -ge 3 ] || fail "the manual shows fewer than 3 examples"
mkdir -p "$work/tmp"
run=0
while IFS= read -r command; do
  command=${command//\/tmp\//$work/tmp/}
  command=${command//\/media\/disc/$work/tmp/disc}
  command=${command//disc.iso/$work/disc.iso}
  [ $run -eq 1 ] && genisoimage -quiet -udf -iso-level 1 -o "$work/disc.iso" "$work/tmp/disc"
  run=$((run + 1))
  (cd "$work" && PATH=$prefix/bin:$PATH bash -c "$command" >"$work/example.out" 2>&1) ||
    fail "the manual's example does not run: $command: $(tail -2 "$work/example.out")"
done <"$work/commands.txt"

# SEE ALSO names sections of docs/formats.md that are there.
source=$(cd "$(dirname "$0")/../.." && pwd)
sed -n '/^SEE ALSO/,/^[A-Z]/p' "$work/man.C.txt" | tr '\n' ' ' | grep -oE '"[^"]+"' | tr -d '"' >"$work/see-also.txt"
[ -s "$work/see-also.txt" ] || fail "SEE ALSO names no section"
while IFS= read -r section; do
  grep -qE "^#+ $section\$" "$source/docs/formats.md" ||
    fail "SEE ALSO names \"$section\", which docs/formats.md does not hold"
done <"$work/see-also.txt"

[ "$failed" -eq 0 ] || exit 1
echo "install: qarconv, its man pages ($(wc -l <"$work/man.C.txt") lines in English, $(wc -l <"$work/man.ja.txt") in Japanese) and its bash completion below $prefix"
