#!/usr/bin/env python3
"""Checks the include graph of the engine against its layers.

Each source file belongs to one layer, and may include only headers of its
own layer and of the layers below it. The build enforces the same rule (each
layer compiles against the headers of its own layer and those below); this
script says it for every file at once, and also keeps Windows out of
everything below the front ends but the platform's own Win32 file.
"""
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent

# Layer of a path, first match wins; None for files the rule does not cover.
LAYERS = [
    ("jobs/", "jobs"),
    ("output/", "output"),
    ("audio/", "codecs"),
    ("graphics/", "codecs"),
    ("engine/", "ground"),
    ("platform/", "ground"),
    ("cli/", "front"),
    ("shell/", "front"),
]
BELOW = {
    "ground": {"ground"},
    "codecs": {"ground", "codecs"},
    "output": {"ground", "output"},
    "jobs": {"ground", "codecs", "output", "jobs"},
    "front": {"ground", "codecs", "output", "jobs", "front", "sample"},
}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
WINDOWS = re.compile(r'^\s*#\s*include\s+<windows\.h>|\b(HWND|BITMAPINFO|WINAPI)\b')


def layer_of(path):
    if path.startswith("sampledisc/"):
        return "sample"
    for prefix, layer in LAYERS:
        if path.startswith(prefix):
            return layer
    return None


def main():
    faults = []
    for file in sorted(ROOT.glob("**/*")):
        if file.suffix not in (".h", ".cpp") or "build" in file.relative_to(ROOT).parts[:1]:
            continue
        path = file.relative_to(ROOT).as_posix()
        layer = layer_of(path)
        if layer is None or layer == "sample":
            continue
        for number, line in enumerate(file.read_text(encoding="utf-8").splitlines(), 1):
            match = INCLUDE.match(line)
            if match:
                target = layer_of(match.group(1))
                if target is not None and target not in BELOW[layer]:
                    faults.append(f"{path}:{number}: {layer} includes {match.group(1)} ({target})")
            if layer != "front" and path != "platform/file_win32.cpp" and WINDOWS.search(line):
                faults.append(f"{path}:{number}: Windows below the front ends")
    for fault in faults:
        print(fault, file=sys.stderr)
    print(f"check-layers: {len(faults)} crossing(s)" if faults else "check-layers: every include keeps to its layer",
          file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
