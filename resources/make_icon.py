#!/usr/bin/env python3
"""Draws the tool's icon, qarconv.ico: a 32 x 32 and a 16 x 16 picture of 16
colours each. The picture is a disc on a dark tile with an arrow that turns it
into a small framed picture: the game's disc becoming PC files.

    python3 resources/make_icon.py [OUTPUT]     (default: qarconv.ico beside this script)

Standard library only, so the icon can be rebuilt anywhere.
"""

import os
import struct
import sys

# The 16 colours of the standard VGA palette, as (red, green, blue).
PALETTE = [
    (0x00, 0x00, 0x00), (0x80, 0x00, 0x00), (0x00, 0x80, 0x00), (0x80, 0x80, 0x00),
    (0x00, 0x00, 0x80), (0x80, 0x00, 0x80), (0x00, 0x80, 0x80), (0xC0, 0xC0, 0xC0),
    (0x80, 0x80, 0x80), (0xFF, 0x00, 0x00), (0x00, 0xFF, 0x00), (0xFF, 0xFF, 0x00),
    (0x00, 0x00, 0xFF), (0xFF, 0x00, 0xFF), (0x00, 0xFF, 0xFF), (0xFF, 0xFF, 0xFF),
]
BLACK, NAVY, GREY, SILVER, RED, YELLOW, CYAN, WHITE, GREEN = 0, 4, 8, 7, 9, 11, 14, 15, 10
TRANSPARENT = None


def draw(size):
    """The picture as rows of palette indices (None for transparent), top row first,
    drawn on a 32-unit grid and scaled to `size`."""
    scale = size / 32.0
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            # Centre of the pixel on the 32-unit grid.
            u = (x + 0.5) / scale
            v = (y + 0.5) / scale
            row.append(pixel(u, v))
        rows.append(row)
    return rows


def pixel(u, v):
    # Rounded dark tile, 1 unit of margin.
    if not inside_rounded(u, v, 1, 1, 31, 31, 5):
        return TRANSPARENT
    colour = NAVY
    if not inside_rounded(u, v, 2, 2, 30, 30, 4):
        colour = BLACK
    # The disc, upper left: silver ring, cyan sheen, dark hole.
    d2 = (u - 11) ** 2 + (v - 11) ** 2
    if d2 <= 8.5 ** 2:
        colour = SILVER
        if d2 <= 7 ** 2 and u < 11 and v < 11 and d2 > 4 ** 2:
            colour = CYAN
        if d2 <= 2.6 ** 2:
            colour = GREY
        if d2 <= 1.4 ** 2:
            colour = BLACK
    # The picture, lower right: white frame around a green hill under a yellow sun.
    if 17 <= u <= 29 and 18 <= v <= 29:
        colour = WHITE
        if 18.5 <= u <= 27.5 and 19.5 <= v <= 27.5:
            colour = NAVY
            if v >= 25 - (u - 18.5) * 0.45:
                colour = GREEN
            if (u - 25) ** 2 + (v - 22) ** 2 <= 1.8 ** 2:
                colour = YELLOW
    # The arrow between them, red, pointing down and to the right.
    if on_arrow(u, v):
        colour = RED
    return colour


def inside_rounded(u, v, left, top, right, bottom, radius):
    if not (left <= u <= right and top <= v <= bottom):
        return False
    cu = min(max(u, left + radius), right - radius)
    cv = min(max(v, top + radius), bottom - radius)
    return (u - cu) ** 2 + (v - cv) ** 2 <= radius ** 2


def on_arrow(u, v):
    # Along the diagonal from (16, 5) to its point at (27, 16): a shaft, then a head.
    start_u, start_v, length = 16.0, 5.0, 15.5
    s = ((u - start_u) + (v - start_v)) / 2 ** 0.5  # distance along the arrow
    w = ((u - start_u) - (v - start_v)) / 2 ** 0.5  # distance across it
    head = 5.5
    if 0 <= s <= length - head:
        return abs(w) <= 1.3
    if length - head <= s <= length:
        return abs(w) <= (length - s) * 0.9
    return False


def icon_image(size):
    """One icon image: BITMAPINFOHEADER, palette, 4-bit colour rows and the 1-bit
    transparency mask, both bottom row first as BMP rows are."""
    picture = draw(size)
    colour_row_bytes = (size * 4 + 31) // 32 * 4
    mask_row_bytes = (size + 31) // 32 * 4
    colour_rows = b""
    mask_rows = b""
    for row in reversed(picture):
        packed = bytearray(colour_row_bytes)
        mask = bytearray(mask_row_bytes)
        for x, index in enumerate(row):
            if index is None:
                index = BLACK
                mask[x // 8] |= 0x80 >> (x % 8)
            packed[x // 2] |= index << (4 if x % 2 == 0 else 0)
        colour_rows += bytes(packed)
        mask_rows += bytes(mask)
    header = struct.pack(
        "<IiiHHIIiiII",
        40,               # biSize
        size,             # biWidth
        size * 2,         # biHeight: colour rows and mask rows together
        1,                # biPlanes
        4,                # biBitCount
        0,                # biCompression: BI_RGB
        len(colour_rows) + len(mask_rows),  # biSizeImage
        0, 0,             # resolutions
        16,               # biClrUsed
        0,                # biClrImportant
    )
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for (r, g, b) in PALETTE)
    return header + palette + colour_rows + mask_rows


def icon_file(sizes):
    images = [icon_image(size) for size in sizes]
    directory_size = 6 + 16 * len(images)
    out = struct.pack("<HHH", 0, 1, len(images))  # reserved, type 1 = icon, count
    offset = directory_size
    for size, image in zip(sizes, images):
        out += struct.pack(
            "<BBBBHHII",
            size,        # width
            size,        # height
            16,          # colours
            0,           # reserved
            1,           # planes
            4,           # bits per pixel
            len(image),  # bytes of the image
            offset,      # where it starts
        )
        offset += len(image)
    return out + b"".join(images)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    output = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "qarconv.ico")
    with open(output, "wb") as f:
        f.write(icon_file([32, 16]))


if __name__ == "__main__":
    main()
