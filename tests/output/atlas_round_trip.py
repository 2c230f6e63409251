#!/usr/bin/python3
# Pillow and Python's json module as the judges of sprite atlases. For every
# map (*.json) in the folders given: the map parses, its keys are the
# documented ones, every frame's rectangle lies inside the atlas and apart
# from every other, and every frame rebuilt from the atlas (its box cropped,
# pasted at spriteSourceSize into a sourceSize canvas of index 0 of its
# palette) equals the frame's own PNG (or BMP) beside it, colour and alpha of every
# pixel. Prints "MAPS FRAMES EMPTY TRIMMED" and exits 0, or names the first
# fault on standard error and exits 1.
import json
import os
import re
import sys

from PIL import Image

FRAME_KEYS = {"frame", "rotated", "trimmed", "spriteSourceSize", "sourceSize", "palette"}
META_KEYS = {"image", "size", "format", "scale", "source"}
NAME = re.compile(r"^P[0-9A-F]{2}_[AB][0-9A-F]{3,}$")
STEM = re.compile(r"^P[0-9A-F]{2}_[AB]$")
SOURCE = re.compile(r"^DATA/OBJ2?/P[0-9A-F]{2}\.GRC$")


def fail(text):
    print("atlas_round_trip: " + text, file=sys.stderr)
    sys.exit(1)


def rgba(image):
    return image.convert("RGBA").tobytes()


def apart(a, b):
    return a["x"] + a["w"] <= b["x"] or b["x"] + b["w"] <= a["x"] or a["y"] + a["h"] <= b["y"] or b["y"] + b["h"] <= a["y"]


maps = frames = empty = trimmed = 0
for folder in sys.argv[1:]:
    for name in sorted(os.listdir(folder)):
        if not name.endswith(".json"):
            continue
        stem = name[: -len(".json")]
        where = os.path.join(folder, name)
        with open(where, encoding="ascii") as text:
            atlas_map = json.load(text)
        if set(atlas_map) != {"frames", "meta"} or set(atlas_map["meta"]) != META_KEYS:
            fail(where + ": keys " + str(sorted(atlas_map)))
        meta = atlas_map["meta"]
        if not STEM.match(stem) or meta["image"] != stem + ".PNG" or not SOURCE.match(meta["source"]):
            fail(where + ": meta " + str(meta))
        if meta["format"] != "indexed8" or set(meta["size"]) != {"w", "h"}:
            fail(where + ": meta " + str(meta))
        width, height = meta["size"]["w"], meta["size"]["h"]
        atlas = None
        if width > 0 and height > 0:
            atlas = Image.open(os.path.join(folder, meta["image"]))
            atlas.load()
            if atlas.mode != "P" or atlas.size != (width, height) or len(atlas.getpalette()) != 3 * 128:
                fail(where + ": atlas %s %s, %d entries" % (atlas.mode, atlas.size, len(atlas.getpalette()) // 3))
        elif os.path.exists(os.path.join(folder, meta["image"])):
            fail(where + ": an atlas without pixels was written")
        placed = []
        maps += 1
        for key, frame in atlas_map["frames"].items():
            frames += 1
            if not NAME.match(key) or set(frame) != FRAME_KEYS or frame["rotated"] is not False:
                fail(where + ": frame " + key + " " + str(frame))
            box, inside, source = frame["frame"], frame["spriteSourceSize"], frame["sourceSize"]
            select = frame["palette"]
            if not 0 <= select <= 7 or (box["w"], box["h"]) != (inside["w"], inside["h"]):
                fail(where + ": frame " + key + " " + str(frame))
            if frame["trimmed"] != ((inside["w"], inside["h"]) != (source["w"], source["h"])):
                fail(where + ": trimmed of " + key)
            own_path = os.path.join(folder, key + ".PNG")
            if not os.path.exists(own_path):
                own_path = os.path.join(folder, key + ".BMP")
            own = Image.open(own_path)
            own.load()
            if own.size != (source["w"], source["h"]):
                fail(where + ": sourceSize of " + key + " against " + str(own.size))
            if box["w"] == 0 or box["h"] == 0:
                empty += 1
                if box != {"x": 0, "y": 0, "w": 0, "h": 0} or inside != box:
                    fail(where + ": empty frame " + key + " " + str(frame))
                if any(own.tobytes()):
                    fail(where + ": " + key + " has pixels but no box")
                continue
            trimmed += frame["trimmed"]
            if box["x"] < 0 or box["y"] < 0 or box["x"] + box["w"] > width or box["y"] + box["h"] > height:
                fail(where + ": " + key + " lies outside the atlas")
            if inside["x"] < 0 or inside["y"] < 0 or inside["x"] + inside["w"] > source["w"] or inside["y"] + inside["h"] > source["h"]:
                fail(where + ": " + key + " spriteSourceSize outside sourceSize")
            for other, rect in placed:
                if not apart(box, rect):
                    fail(where + ": " + key + " overlaps " + other)
            placed.append((key, box))
            crop = atlas.crop((box["x"], box["y"], box["x"] + box["w"], box["y"] + box["h"]))
            indices = crop.tobytes()
            if min(indices) < 16 * select or max(indices) > 16 * select + 15:
                fail(where + ": " + key + " holds indices of another palette")
            # The box is tight: its edge rows and columns hold a pixel that is not index 0.
            zero = 16 * select
            rows = [indices[y * box["w"] : (y + 1) * box["w"]] for y in range(box["h"])]
            if all(v == zero for v in rows[0]) or all(v == zero for v in rows[-1]):
                fail(where + ": " + key + " box has an empty edge row")
            if all(r[0] == zero for r in rows) or all(r[-1] == zero for r in rows):
                fail(where + ": " + key + " box has an empty edge column")
            canvas = Image.new("P", (source["w"], source["h"]), zero)
            canvas.putpalette(atlas.getpalette())
            if "transparency" in atlas.info:
                canvas.info["transparency"] = atlas.info["transparency"]
            canvas.paste(crop, (inside["x"], inside["y"]))
            if rgba(canvas) != rgba(own):
                fail(where + ": " + key + " rebuilt differs from its PNG")
print(maps, frames, empty, trimmed)
