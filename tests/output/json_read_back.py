#!/usr/bin/python3
# Python's json module as the reader of listing lines: reads JSON Lines as
# bytes on standard input and prints, for each line, its keys in order with
# their values, tab-separated as KEY=VALUE: a text as "s:" and the hexadecimal
# of its bytes (bytes that are not UTF-8 come back as they were), a number in
# decimal, true, false or null. Exits 1 at a line that is not one JSON object
# ended by a line feed (json rejects a raw control byte inside a text).
import json
import sys

for number, raw in enumerate(sys.stdin.buffer, 1):
    if not raw.endswith(b"\n"):
        sys.exit("line %d does not end with a line feed" % number)
    record = json.loads(raw.decode("utf-8", "surrogateescape"))
    if not isinstance(record, dict):
        sys.exit("line %d is not an object" % number)
    fields = []
    for key, value in record.items():
        if isinstance(value, bool):
            told = "true" if value else "false"
        elif value is None:
            told = "null"
        elif isinstance(value, int):
            told = str(value)
        elif isinstance(value, str):
            told = "s:" + value.encode("utf-8", "surrogateescape").hex()
        else:
            sys.exit("line %d: %s is %r" % (number, key, value))
        fields.append(key + "=" + told)
    print("\t".join(fields))
