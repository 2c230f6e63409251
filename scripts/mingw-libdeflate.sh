#!/usr/bin/env bash
# Builds the static libdeflate of the 32-bit Windows build from Debian's own
# source package, of the same version as the native build's libdeflate-dev,
# so that both builds deflate PNG rows to the same bytes. The source lines are
# those of the machine's own apt sources with their type turned to deb-src,
# kept with the package lists in a private folder: the machine's apt setup is
# not changed, and apt checks what it fetches against the signed indices.
# Idempotent: a library already built of that version is left alone.
# usage: scripts/mingw-libdeflate.sh [PREFIX]   (default: build/deps/mingw-libdeflate)
#   makes PREFIX/include/libdeflate.h and PREFIX/lib/libdeflatestatic.lib
set -euo pipefail
cd "$(dirname "$0")/.."
prefix=$(realpath -m "${1:-build/deps/mingw-libdeflate}")

version=$(dpkg-query -W -f='${Version}' libdeflate-dev 2>/dev/null || true)
if [ -z "$version" ]; then
  version=$(apt-cache policy libdeflate-dev | awk '/Candidate:/ {print $2}')
fi
if [ -z "$version" ] || [ "$version" = "(none)" ]; then
  echo "mingw-libdeflate: no version of libdeflate-dev is known to apt" >&2
  exit 1
fi
if [ -f "$prefix/lib/libdeflatestatic.lib" ] && [ "$(cat "$prefix/VERSION" 2>/dev/null)" = "$version" ]; then
  exit 0
fi

work="$prefix.work"
rm -rf "$work"
mkdir -p "$work/apt/lists/partial" "$work/apt/cache/archives/partial" "$work/apt/sources.list.d" "$work/source"

# deb822 stanzas and one-line entries alike, every binary source turned to
# its source twin.
for file in /etc/apt/sources.list.d/*.sources; do
  [ -f "$file" ] || continue
  awk 'BEGIN { RS = ""; FS = "\n" }
       { binary = 0; out = ""
         for (i = 1; i <= NF; i++) {
           if ($i ~ /^Types:/) {
             n = split(substr($i, 7), types, /[ \t]+/)
             for (t = 1; t <= n; t++) if (types[t] == "deb") binary = 1
             $i = "Types: deb-src"
           }
           out = out $i "\n"
         }
         if (binary) printf "%s\n", out }' \
    "$file" >"$work/apt/sources.list.d/$(basename "$file")"
done
for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
  [ -f "$file" ] || continue
  sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' "$file" >>"$work/apt/sources.list.d/derived.list"
done

apt_opts=(-o Dir::Etc::SourceList=/dev/null -o "Dir::Etc::SourceParts=$work/apt/sources.list.d"
  -o "Dir::State::Lists=$work/apt/lists" -o "Dir::Cache=$work/apt/cache" -o APT::Get::List-Cleanup=0)
# apt hands downloads to its own user, which cannot enter a private folder of root's.
[ "$(id -u)" -eq 0 ] && apt_opts+=(-o APT::Sandbox::User=root)

echo "mingw-libdeflate: fetching Debian's source of libdeflate $version" >&2
apt-get "${apt_opts[@]}" -qq update
(cd "$work/source" && apt-get "${apt_opts[@]}" -qq source --download-only "libdeflate=$version" >/dev/null)
dsc=$(ls "$work/source"/libdeflate_*.dsc)
# The files were checked against the signed indices as they came; the
# maintainer's key of the .dsc itself is not needed for that.
dpkg-source --no-check -x "$dsc" "$work/source/tree" >/dev/null

make -s -C "$work/source/tree" -j "$(nproc)" CC=i686-w64-mingw32-gcc-posix AR=i686-w64-mingw32-ar \
  libdeflatestatic.lib >/dev/null

rm -rf "$prefix"
mkdir -p "$prefix/include" "$prefix/lib"
cp "$work/source/tree/libdeflate.h" "$prefix/include/"
cp "$work/source/tree/libdeflatestatic.lib" "$prefix/lib/"
cp "$work/source/tree/COPYING" "$prefix/"
echo "$version" >"$prefix/VERSION"
rm -rf "$work"
echo "mingw-libdeflate: built $prefix/lib/libdeflatestatic.lib ($version)" >&2
