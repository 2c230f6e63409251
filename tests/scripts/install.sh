#!/usr/bin/env bash
# install.sh CMAKE BUILD_DIR WORK_DIR
# Installs the build below a fresh prefix and checks what a user gets: the
# converter, its manual page (rendered by man without a warning, telling
# exactly the options that --help tells, showing each of its commands) and
# its bash completion (found by bash, offering the commands, the options of
# --help and the jobs).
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
for file in "$bin" "$page" "$completion"; do
  [ -f "$file" ] || { echo "install: $file is not installed" >&2; exit 1; }
done
[ -x "$bin" ] || fail "$bin is not executable"
"$bin" --version | grep -q '^qarconv ' || fail "the installed qarconv does not run"

MANWIDTH=100 man --warnings -l "$page" >"$work/man.txt" 2>"$work/man.err" || fail "man -l failed"
[ -s "$work/man.err" ] && fail "man warns: $(head -3 "$work/man.err")"
grep -q '^NAME' "$work/man.txt" && grep -q '^EXIT STATUS' "$work/man.txt" || fail "the page renders without its sections"

# Options as words that start with - or --, after a space, a bracket, a bar
# or a comma ("sample-disc" and "N-M" are none).
options() { grep -oE '(^|[][ |(,])--?[a-z][a-z0-9-]*' | sed -E 's/^[][ |(,]//' | sort -u; }
"$bin" --help | options >"$work/help.options"
options <"$work/man.txt" >"$work/man.options"
[ -s "$work/help.options" ] || fail "no option found in --help"
diff -u "$work/help.options" "$work/man.options" >"$work/options.diff" ||
  fail "--help (-) and the man page (+) tell different options: $(grep -E '^[-+]-{1,2}[a-z]' "$work/options.diff" | tr '\n' ' ')"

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
# Commands: the words after "qarconv" on the usage lines of --help.
commands=$("$bin" --help | sed -n -E 's/^  qarconv ([a-z][a-z-]*).*/\1/p' | sort -u)
[ -n "$commands" ] || fail "no command found in --help"
for command in $commands; do
  offered "qarconv " | grep -qx -- "$command" || fail "the completion does not offer the command $command"
  grep -q "^ *qarconv $command" "$work/man.txt" || fail "the man page does not show the command $command"
done
grep -v -x -e --version "$work/help.options" >"$work/convert.options"
offered "qarconv convert -" >"$work/completion.options"
missing=$(comm -23 "$work/convert.options" "$work/completion.options" | tr '\n' ' ')
[ -z "$missing" ] || fail "the completion does not offer $missing"
for job in fighters gallery other voice all fighter:0 fighter:47; do
  offered "qarconv convert --game x " | grep -qx -- "$job" || fail "the completion does not offer the job $job"
done
offered "qarconv convert --layout " | tr '\n' ' ' | grep -qx 'flat tree ' || fail "the completion does not offer the layouts"

[ "$failed" -eq 0 ] || exit 1
echo "install: qarconv, its man page ($(wc -l <"$work/man.txt") lines) and its bash completion below $prefix"
