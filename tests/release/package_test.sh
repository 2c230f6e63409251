#!/usr/bin/env bash
# package_test.sh DIST NATIVE_QARCONV WORK_DIR
# The Debian package of dist/ as a user gets it: lintian as the release
# judges it, unpacked by dpkg-deb into a scratch root, its qarconv writing
# the same files from the sample disc as the build tree's, its manual pages
# (English and Japanese) rendered by man, its completion where
# bash-completion looks, its documents readable by Debian's own tools. Prints one "ok -" or "not ok -"
# line a check and ends with "N passed, M failed".
set -uo pipefail
dist=$1 native=$2 work=$3
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
version=$(sed -n -E 's/^project\(qarconv VERSION ([0-9.]+).*/\1/p' "$source_dir/CMakeLists.txt")
deb=$dist/qarconv_${version}_amd64.deb
rm -rf "$work"
mkdir -p "$work"
source "$source_dir/tests/release/checks.sh"
[ -f "$deb" ] || { echo "not ok - no package $deb (scripts/release.sh makes it)"; echo "0 passed, 1 failed"; exit 1; }

lintian_clean() {
  "$source_dir/scripts/release.sh" --lintian "$deb" >"$work/lintian.log" 2>&1 || { tail -5 "$work/lintian.log"; return 1; }
  grep -v '^running with root' "$work/lintian.log" | tr '\n' ' '
}
tell "lintian finds no error and no warning the release does not name" lintian_clean

root=$work/root
unpacked() {
  dpkg-deb -x "$deb" "$root" || return 1
  local field
  field=$(dpkg-deb -f "$deb" Package Version Architecture | tr '\n' ' ')
  [ "$field" = "Package: qarconv Version: $version Architecture: amd64 " ] || { echo "control: $field"; return 1; }
  # shlibdeps named the package of every shared library qarconv needs, as
  # the dynamic loader finds them on this system.
  local depends library package
  depends=$(dpkg-deb -f "$deb" Depends)
  for library in $(ldd "$root/usr/bin/qarconv" | awk '$3 ~ /^\// {print $3}'); do
    # dpkg may know the file under /lib where /usr/lib is the same folder.
    local file
    file=$(realpath "$library")
    package=$(dpkg -S "$file" 2>/dev/null || dpkg -S "${file#/usr}" 2>/dev/null) || { echo "no package holds $file"; return 1; }
    package=${package%%:*}
    sed 's/, /\n/g' <<<"$depends" | awk '{print $1}' | grep -qxF -- "$package" ||
      { echo "Depends lacks $package ($library): $depends"; return 1; }
  done
  echo "$(find "$root" -type f | wc -l) files; Depends: $depends"
}
tell "dpkg-deb -x unpacks it into a scratch root" unpacked
bin=$root/usr/bin/qarconv

runs() {
  [ -x "$bin" ] || { echo "no $bin"; return 1; }
  file -b "$bin" | grep -q 'stripped$' && ! file -b "$bin" | grep -q 'not stripped' || { file -b "$bin"; return 1; }
  local told
  told=$("$bin" --version) || return 1
  [[ "$told" == "qarconv $version"* ]] || { echo "--version: $told"; return 1; }
  echo "$told"
}
tell "its /usr/bin/qarconv is stripped and tells version $version" runs

same_files() {
  "$native" sample-disc "$work/disc" >/dev/null 2>&1 || return 1
  local game=$work/disc/DVKT_418.06 kind
  for kind in bmp png; do
    local options=(convert -q --game "$game" all)
    [ "$kind" = png ] && options=(convert -q --format png --layout tree --catalogue --sheets --game "$game" all)
    "$native" "${options[@]}" --out "$work/native-$kind" || { echo "the build tree's qarconv failed ($kind)"; return 1; }
    "$bin" "${options[@]}" --out "$work/package-$kind" || { echo "the package's qarconv failed ($kind)"; return 1; }
    diff -r "$work/native-$kind" "$work/package-$kind" >"$work/$kind.diff" || { head -3 "$work/$kind.diff"; return 1; }
  done
  echo "$(find "$work/package-bmp" -type f | wc -l) BMP and WAV files, $(find "$work/package-png" -type f | wc -l) files as PNG with the page and atlases"
}
tell "its qarconv converts the sample disc to the same files as the build tree's" same_files

# man_page LOCALE PATH NAME: the page below /usr/share/man, read by man
# under LOCALE, with its NAME section so headed.
man_page() {
  local locale=$1 page=$root/usr/share/man/$2 name=$3
  [ -f "$page" ] || { echo "no $page"; return 1; }
  gzip -t "$page" || return 1
  LANG=$locale MANWIDTH=80 man --warnings -l "$page" >"$work/man.txt" 2>"$work/man.err" ||
    { head -3 "$work/man.err"; return 1; }
  [ ! -s "$work/man.err" ] || { head -3 "$work/man.err"; return 1; }
  grep -q "^$name" "$work/man.txt" && grep -q 'qarconv convert' "$work/man.txt" || { echo "no $name or synopsis"; return 1; }
  echo "$(wc -l <"$work/man.txt") lines"
}
tell "man -l renders its gzipped manual page without a warning" man_page C.UTF-8 man1/qarconv.1.gz NAME
tell "man -l renders its gzipped Japanese manual page without a warning" man_page ja_JP.UTF-8 ja/man1/qarconv.1.gz 名前

completion() {
  local completions
  completions=$(pkg-config --variable=completionsdir bash-completion) || { echo "bash-completion tells no folder"; return 1; }
  local file=$root$completions/qarconv
  [ -f "$file" ] || { echo "nothing at $completions/qarconv"; return 1; }
  bash -c "source '$file' && complete -p qarconv" | grep -q -- '-F _qarconv qarconv' || { echo "bash does not take it"; return 1; }
  echo "$completions/qarconv"
}
tell "its bash completion lies where bash-completion looks and bash takes it" completion

documents() {
  local doc=$root/usr/share/doc/qarconv
  head -1 "$doc/copyright" | grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/$' ||
    { echo "copyright is not in the machine-readable form"; return 1; }
  grep -q '^License: Expat$' "$doc/copyright" || { echo "copyright names no licence"; return 1; }
  gzip -dc "$doc/changelog.gz" >"$work/changelog" || return 1
  local parsed
  parsed=$(dpkg-parsechangelog -l "$work/changelog" -S Version) || return 1
  [ "$parsed" = "$version" ] || { echo "the changelog's version is $parsed"; return 1; }
  gzip -dc "$doc/CHANGELOG.md.gz" | grep -q "^## \[$version\]" || { echo "CHANGELOG.md.gz lacks $version"; return 1; }
  [ -s "$doc/THIRD-PARTY-NOTICES" ] || { echo "no THIRD-PARTY-NOTICES"; return 1; }
  echo "copyright, changelog $parsed, CHANGELOG.md, THIRD-PARTY-NOTICES"
}
tell "its documents: a machine-readable copyright, a changelog dpkg reads, the notices" documents

finish "$work"
