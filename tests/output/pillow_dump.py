#!/usr/bin/python3
# Pillow as the judge of the PNG files we write. Reads PNG paths, one a line,
# on standard input and prints one line per file as Pillow decodes it:
#   NAME MODE DEPTH WIDTH HEIGHT PALETTE TRNS CRC MINALPHA
# PALETTE is the PLTE colours in hexadecimal (red, green, blue per entry) or
# "-", TRNS the alpha of every palette entry in hexadecimal or "-" when the file
# has none, CRC the CRC-32 of the decoded pixels (one index per pixel, or red,
# green, blue, alpha), MINALPHA the least alpha of any pixel (255 without one).
# DEPTH is the bit depth as IHDR gives it, read from the file's bytes.
import os
import sys
import zlib

from PIL import Image

for line in sys.stdin:
    path = line.rstrip("\n")
    if not path:
        continue
    with open(path, "rb") as raw:
        depth = raw.read(25)[24]
    with Image.open(path) as image:
        image.load()
        mode = image.mode
        width, height = image.size
        data = image.tobytes()
        palette = bytes(image.getpalette() or []) if mode == "P" else b""
        entries = len(palette) // 3
        transparency = image.info.get("transparency")
        if isinstance(transparency, int):
            # Pillow gives a tRNS of one zero among 255s as that entry's index.
            alphas = bytearray(b"\xff" * entries)
            alphas[transparency] = 0
            transparency = bytes(alphas)
        if mode == "P":
            lookup = transparency or b""
            least = min((lookup[i] if i < len(lookup) else 255) for i in set(data)) if data else 255
        elif mode == "RGBA":
            least = min(data[3::4]) if data else 255
        else:
            least = 255
    print(
        os.path.basename(path),
        mode,
        depth,
        width,
        height,
        palette.hex() or "-",
        transparency.hex() if isinstance(transparency, bytes) else "-",
        "%08x" % zlib.crc32(data),
        least,
    )
