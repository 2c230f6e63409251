#!/usr/bin/python3
# Python's json module as the judge of the listing: reads JSON Lines on
# standard input, checks that each line is one object with exactly the keys of
# a picture or a voice line in their order, and prints its values separated
# by tabs (true and false in lower case). Exits 1 at the first bad line.
import json
import sys

PICTURE = ["job", "source", "file", "width", "height", "bits", "translucent", "path", "bytes"]
VOICE = ["job", "source", "file", "channels", "rate", "samples", "loop_start", "loop_end", "encoding", "path", "bytes"]

for number, line in enumerate(sys.stdin, 1):
    if not line.endswith("\n"):
        sys.exit("line %d does not end with a newline" % number)
    record = json.loads(line)
    if list(record) not in (PICTURE, VOICE):
        sys.exit("line %d has the keys %s" % (number, list(record)))
    values = []
    for key in record:
        value = record[key]
        if isinstance(value, bool):
            values.append("true" if value else "false")
        elif isinstance(value, int) or key in ("job", "source", "file", "encoding", "path"):
            values.append(str(value))
        elif value is None and key in ("loop_start", "loop_end"):
            values.append("null")
        else:
            sys.exit("line %d: %s is %r" % (number, key, value))
    print("\t".join(values))
