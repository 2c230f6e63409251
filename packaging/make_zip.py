#!/usr/bin/env python3
"""make_zip.py FOLDER ZIP

Packs every file below FOLDER into ZIP, the paths relative to FOLDER with
'/', sorted, each stored with the time of SOURCE_DATE_EPOCH (UTC), the same
mode bits and no owner, and deflated at level 9: the same files always give
the same bytes.
"""
import os
import pathlib
import sys
import time
import zipfile


def main():
    folder, target = pathlib.Path(sys.argv[1]), sys.argv[2]
    epoch = int(os.environ.get("SOURCE_DATE_EPOCH", "0"))
    # A zip's times are MS-DOS times, which start in 1980.
    stamp = time.gmtime(max(epoch, 315532800))[:6]
    files = sorted(p for p in folder.rglob("*") if p.is_file())
    with zipfile.ZipFile(target, "w") as archive:
        for path in files:
            info = zipfile.ZipInfo(path.relative_to(folder).as_posix(), date_time=stamp)
            info.compress_type = zipfile.ZIP_DEFLATED
            info.create_system = 0  # MS-DOS: no owner, no Unix mode
            info.external_attr = 0x20  # the archive bit, as Windows' own zips set it
            archive.writestr(info, path.read_bytes(), compresslevel=9)


if __name__ == "__main__":
    main()
