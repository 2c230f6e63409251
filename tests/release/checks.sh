# Sourced by the release tests: one "ok -" or "not ok -" line a check, and
# the closing count.

passed=0 failed=0

# tell NAME COMMAND...: the command prints why it failed, or its figures.
tell() {
  local name=$1 why
  shift
  if why=$("$@" 2>&1); then
    echo "ok - $name${why:+ ($why)}"; passed=$((passed + 1))
  else
    echo "not ok - $name: $why"; failed=$((failed + 1))
  fi
}

# finish WORK: removes WORK when every check passed, prints the count and
# returns the status of the whole.
finish() {
  [ "$failed" -eq 0 ] && rm -rf "$1"
  echo "$passed passed, $failed failed"
  [ "$failed" -eq 0 ]
}
