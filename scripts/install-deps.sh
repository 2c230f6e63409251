#!/usr/bin/env bash
# Installs the Debian packages that building and testing qarconv needs.
# Idempotent: packages already present are left alone, and nothing is
# installed when everything is there.
set -euo pipefail

native_pkgs=(
  build-essential cmake ninja-build pkg-config
  libgtest-dev googletest libbenchmark-dev
  dpkg-dev lintian diffoscope-minimal python3-pefile
  clang clang-format clang-tidy
  imagemagick ffmpeg sox sndfile-programs
  zlib1g-dev libdeflate-dev python3-pil pngcheck optipng
  liblz4-dev
  hyperfine time
  man-db bash-completion locales
  genisoimage xorriso
  exfat-fuse exfatprogs
  chromium chromium-driver python3-selenium
)
win32_pkgs=(
  g++-mingw-w64-i686 binutils-mingw-w64-i686 mingw-w64-i686-dev libz-mingw-w64-dev dpkg-dev
  wine wine32:i386 xvfb xauth x11-utils
  fonts-ipafont-gothic fonts-wine
)

want_win32=1
for arg in "$@"; do
  case "$arg" in
    --native-only) want_win32=0 ;;
    *) echo "usage: $0 [--native-only]" >&2; exit 2 ;;
  esac
done

if [ "$(id -u)" -eq 0 ]; then
  SUDO=()
elif command -v sudo >/dev/null 2>&1; then
  SUDO=(sudo)
else
  echo "install-deps: need root or sudo to install packages" >&2
  exit 1
fi

pkgs=("${native_pkgs[@]}")
# npm installs the game engine that a test loads a sprite atlas in; a Node.js
# that brings its own npm needs no more.
command -v npm >/dev/null 2>&1 || pkgs+=(nodejs npm)
if [ "$want_win32" -eq 1 ]; then
  pkgs+=("${win32_pkgs[@]}")
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    "${SUDO[@]}" dpkg --add-architecture i386
    need_update=1
  fi
fi

missing=()
for p in "${pkgs[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ "${#missing[@]}" -gt 0 ] || [ "${need_update:-0}" -eq 1 ]; then
  echo "install-deps: installing ${missing[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  "${SUDO[@]}" apt-get update -qq
  if [ "${#missing[@]}" -gt 0 ]; then
    "${SUDO[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
  fi
fi

# Wine needs a Japanese locale for the tool's Shift-JIS texts, and man one
# to read the Japanese manual page in the install test.
if ! locale -a 2>/dev/null | grep -qi '^ja_JP\.utf-\?8$'; then
  if [ -f /etc/locale.gen ] && ! grep -q '^ja_JP.UTF-8 UTF-8' /etc/locale.gen; then
    echo 'ja_JP.UTF-8 UTF-8' | "${SUDO[@]}" tee -a /etc/locale.gen >/dev/null
  fi
  "${SUDO[@]}" locale-gen >/dev/null
fi

# Debian ships no libdeflate for mingw-w64: the Windows build's is built from
# Debian's source of the native one's version (build/deps/, once).
if [ "$want_win32" -eq 1 ]; then
  "$(dirname "$0")/mingw-libdeflate.sh"
fi
