#!/usr/bin/env bash
# scripts/release.sh [--check | --lintian DEB]
#
# Builds the release of the checked-out commit into dist/:
#   qarconv_VERSION_amd64.deb     the Debian package, by CPack, checked by lintian
#   qarconv-VERSION-win32.zip     both Windows executables stripped, LICENSE.txt,
#                                 THIRD-PARTY-NOTICES.txt and README.txt
#   qarconv-VERSION.tar.gz        the commit's source (git archive)
#   SHA256SUMS                    of the three
# The builds are reproducible: the commit's time is SOURCE_DATE_EPOCH, source
# paths are mapped to ".", the PE headers hold no link time, and archive
# members are sorted with fixed times and owners.
#
# --check makes the release twice, from two clones of the commit in two
#   different folders, under different time zones, locales and umasks, and compares every file of the two dist/ folders
#   (diffoscope explains a difference); it then runs scripts/run-sample.sh,
#   the README's first command, in the source archive alone.
# --lintian DEB only runs lintian over DEB and judges its output as below.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
jobs=4

step() { printf '\n==> %s\n' "$*" >&2; }
die() { echo "release: $*" >&2; exit 1; }

# lintian's warnings that this package keeps, each with its reason. Any
# error, and any warning not named here, fails the release.
declare -A kept_warnings=(
  [initial-upload-closes-no-bugs]="the package is not uploaded to Debian, so no bug asks for it"
)

judge_lintian() { # DEB: runs lintian, prints its output, fails on an error or an unnamed warning
  local deb=$1 output status=0 tag
  output=$(lintian --tag-display-limit 0 --display-info "$deb" 2>&1) || true
  if [ -n "$output" ]; then printf '%s\n' "$output"; else echo "lintian: no tag"; fi
  while read -r kind tag; do
    case "$kind" in
      E:) echo "release: lintian error $tag" >&2; status=1 ;;
      W:)
        if [ -n "${kept_warnings[$tag]:-}" ]; then
          echo "release: lintian warning $tag kept: ${kept_warnings[$tag]}" >&2
        else
          echo "release: lintian warning $tag is not one the release keeps" >&2; status=1
        fi ;;
    esac
  done < <(printf '%s\n' "$output" | sed -n -E 's/^([EW]:) [^ ]+: ([^ ]+).*/\1 \2/p' | sort -u)
  return "$status"
}

if [ "${1:-}" = --lintian ]; then
  [ $# -eq 2 ] || die "usage: $0 --lintian DEB"
  judge_lintian "$2"
  exit
fi

if [ "${1:-}" = --check ]; then
  [ $# -eq 1 ] || die "usage: $0 [--check | --lintian DEB]"
  commit=$(git rev-parse HEAD)
  git diff-index --quiet HEAD -- || echo "release: the check builds the commit $commit, not the changes beside it" >&2
  work=$root/build/release-check
  rm -rf "$work"
  mkdir -p "$work/one" "$work/two"
  first=$work/one/qarconv
  second=$work/two/second-clone
  git clone -q --no-hardlinks "$root" "$first"
  git clone -q --no-hardlinks "$root" "$second"
  git -C "$first" checkout -q --detach "$commit"
  git -C "$second" checkout -q --detach "$commit"
  step "release from $first"
  (umask 022 && TZ=UTC LC_ALL=C.UTF-8 "$first/scripts/release.sh")
  step "release from $second"
  (umask 002 && TZ=Asia/Tokyo LC_ALL=ja_JP.UTF-8 "$second/scripts/release.sh")
  step "comparing the two dist/ folders"
  same=1
  if ! diff -q <(cd "$first/dist" && find . -type f | sort) <(cd "$second/dist" && find . -type f | sort); then
    same=0
  fi
  for file in $(cd "$first/dist" && find . -type f | sort); do
    if cmp -s "$first/dist/$file" "$second/dist/$file"; then
      echo "same: ${file#./} ($(stat -c %s "$first/dist/$file") bytes)"
    else
      same=0
      echo "differs: ${file#./}"
      if command -v diffoscope >/dev/null; then
        diffoscope --text "$work/${file#./}.diffoscope.txt" "$first/dist/$file" "$second/dist/$file" >/dev/null || true
        head -60 "$work/${file#./}.diffoscope.txt"
      fi
    fi
  done
  [ "$same" -eq 1 ] || die "the two releases differ (diffoscope's reports in $work)"
  step "the README's first command in the source archive alone"
  version=$(sed -n -E 's/^project\(qarconv VERSION ([0-9.]+).*/\1/p' "$first/CMakeLists.txt")
  mkdir -p "$work/from-archive"
  tar -xzf "$first/dist/qarconv-$version.tar.gz" -C "$work/from-archive"
  source=$work/from-archive/qarconv-$version
  [ ! -e "$source/.git" ] || die "the source archive holds .git"
  # scripts/run-sample.sh builds the converter with the native preset and
  # converts the sample disc's fighters; without .git the build names no commit.
  (cd "$source" && scripts/run-sample.sh "$work/archive-fighters" >"$work/archive.log" 2>&1) ||
    { tail -20 "$work/archive.log"; die "scripts/run-sample.sh fails in the source archive"; }
  tail -1 "$work/archive.log"
  told=$("$source/build/native/qarconv" --version)
  [ "$told" = "qarconv $version" ] || die "the archive's build says '$told', not 'qarconv $version'"
  echo "the source archive builds and runs: $told"
  echo "release --check: every file of dist/ is the same from both clones; $(cd "$first/dist" && sha256sum -- *.deb *.zip *.tar.gz | tr -s ' ' | tr '\n' ';')"
  rm -rf "$work"
  exit
fi
[ $# -eq 0 ] || die "usage: $0 [--check | --lintian DEB]"

for tool in cpack dpkg-shlibdeps lintian i686-w64-mingw32-g++-posix gzip git; do
  command -v "$tool" >/dev/null || die "$tool is missing (scripts/install-deps.sh installs it)"
done
version=$(sed -n -E 's/^project\(qarconv VERSION ([0-9.]+).*/\1/p' CMakeLists.txt)
[ -n "$version" ] || die "no version in CMakeLists.txt"
git rev-parse --verify -q HEAD >/dev/null || die "not a git checkout"
git diff-index --quiet HEAD -- 2>/dev/null ||
  echo "release: the tracked files differ from the commit; its --version says -dirty" >&2

# Modes of what the release makes do not follow the caller's umask (CPack
# gives the package's ar members the modes of its temporary files).
umask 022
# Everything that lands in a file takes the commit's time.
SOURCE_DATE_EPOCH=$(git log -1 --format=%ct)
export SOURCE_DATE_EPOCH TZ=UTC
# Paths of this folder never reach a binary: the compiler writes "." for it.
prefix_map="-ffile-prefix-map=$root=."
hardening="-fstack-protector-strong -D_FORTIFY_SOURCE=2 -fcf-protection"
native=$root/build/release-native
win32=$root/build/release-win32
dist=$root/dist
rm -rf "$native" "$win32" "$dist"
mkdir -p "$dist"

step "native build and the Debian package"
cmake -S . -B "$native" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQAR_PACKAGE=ON -DQAR_BUILD_TESTS=OFF \
  -DQAR_BUILD_BENCH=OFF -DCMAKE_CXX_FLAGS="$prefix_map $hardening" \
  -DCMAKE_EXE_LINKER_FLAGS="-Wl,-z,relro,-z,now" >/dev/null
cmake --build "$native" -j "$jobs"
(cd "$native" && cpack -G DEB -B "$native/cpack" >/dev/null)
deb=qarconv_${version}_amd64.deb
cp "$native/cpack/$deb" "$dist/$deb"

step "win32 build and the zip"
cmake -S . -B "$win32" -G Ninja --toolchain "$root/cmake/mingw-i686.cmake" -DCMAKE_BUILD_TYPE=Release \
  -DQAR_PACKAGE=ON -DQAR_BUILD_TESTS=OFF -DCMAKE_CXX_FLAGS="$prefix_map" -DCMAKE_EXE_LINKER_FLAGS=-s >/dev/null
cmake --build "$win32" -j "$jobs" --target qarconv qarconv-gui
stage=$win32/zip/qarconv-$version
mkdir -p "$stage"
# Stripped by the linker (-s), which writes no time into the PE header;
# strip afterwards would write SOURCE_DATE_EPOCH there.
cp "$win32/qarconv.exe" "$win32/qarconv-gui.exe" "$stage/"
crlf() { sed -e 's/\r$//' -e 's/$/\r/' "$1" >"$2"; }
crlf LICENSE "$stage/LICENSE.txt"
crlf THIRD-PARTY-NOTICES "$stage/THIRD-PARTY-NOTICES.txt"
# The readme starts with a byte order mark, so that Notepad reads its
# Japanese as UTF-8 on every Windows.
{ printf '\xef\xbb\xbf'; sed -e "s/@VERSION@/$version/g" packaging/README-windows.txt; } >"$win32/README.txt"
crlf "$win32/README.txt" "$stage/README.txt"
zip=qarconv-$version-win32.zip
/usr/bin/python3 packaging/make_zip.py "$win32/zip" "$dist/$zip"

step "the source archive"
tarball=qarconv-$version.tar.gz
git archive --format=tar --prefix="qarconv-$version/" HEAD | gzip -9 -n >"$dist/$tarball"

step "third-party notices against the link maps"
# Every archive or object from outside the build that a link map names is
# code inside a shipped executable: the Debian package that holds it, or
# the file's own name where no package does (a library built from source
# into build/deps), must be told in THIRD-PARTY-NOTICES.
notices_ok=1
for map in "$native/qarconv.map" "$win32/qarconv.exe.map" "$win32/qarconv-gui.exe.map"; do
  [ -f "$map" ] || die "no link map $map"
  exe=$(basename "$map" .map)
  # Archives count where the linker took a member of them ("ARCHIVE(MEMBER)"
  # lines), objects wherever they are loaded.
  origins=$(sed -n -E 's/^(\/[^ ()]+\.(a|lib))\(.*/\1/p; s/^LOAD (\/[^ ]+\.(o|obj))$/\1/p' "$map" | sort -u |
    while read -r file; do
    file=$(realpath "$file")
    case "$file" in "$native"/* | "$win32"/*) continue ;; esac
    if owner=$(dpkg -S "$file" 2>/dev/null); then echo "${owner%%:*}"; else basename "$file"; fi
  done | sort -u)
  for origin in $origins; do
    if grep -qF -- "$origin" THIRD-PARTY-NOTICES; then
      echo "notices: $exe holds code of $origin, told"
    else
      echo "release: $exe holds code of $origin, which THIRD-PARTY-NOTICES does not tell" >&2
      notices_ok=0
    fi
  done
done
[ "$notices_ok" -eq 1 ] || die "THIRD-PARTY-NOTICES is behind the link maps"

step "lintian"
judge_lintian "$dist/$deb"

(cd "$dist" && sha256sum -- "$deb" "$zip" "$tarball" >SHA256SUMS)
step "dist/"
(cd "$dist" && ls -l -- "$deb" "$zip" "$tarball" SHA256SUMS && cat SHA256SUMS)
