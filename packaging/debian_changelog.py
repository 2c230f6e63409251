#!/usr/bin/env python3
"""debian_changelog.py CHANGELOG.md MAINTAINER OUTPUT

Writes the released versions of CHANGELOG.md (Keep a Changelog form) as a
Debian changelog, the form dpkg and lintian read in a package's
/usr/share/doc: one entry a version, newest first, its date the release's
day at midnight UTC, so that the same CHANGELOG.md always gives the same
bytes. The Unreleased section is left out.
"""
import datetime
import re
import sys
import textwrap

RELEASE = re.compile(r"^## \[(?P<version>[^\]]+)\] - (?P<date>\d{4}-\d{2}-\d{2})\s*$")


def entries(lines):
    entry = None
    for line in lines:
        if line.startswith("## "):
            if entry:
                yield entry
            match = RELEASE.match(line)
            entry = (match.group("version"), match.group("date"), []) if match else None
        elif entry is not None:
            entry[2].append(line)
    if entry:
        yield entry


def paragraphs(body):
    """The entry's text as (kind, text) pairs: a heading, an item or prose."""
    items, current = [], None
    for line in body + [""]:
        stripped = line.strip()
        if line.startswith("### "):
            current = None
            items.append(["heading", stripped[4:]])
        elif stripped.startswith("- "):
            current = ["item", stripped[2:]]
            items.append(current)
        elif stripped == "":
            current = None
        elif current is not None:
            current[1] += " " + stripped
        else:
            current = ["prose", stripped]
            items.append(current)
    return items


def main():
    source, maintainer, output = sys.argv[1:4]
    with open(source, encoding="utf-8") as file:
        lines = file.read().splitlines()
    text = []
    for version, date, body in entries(lines):
        day = datetime.datetime.strptime(date, "%Y-%m-%d").replace(tzinfo=datetime.timezone.utc)
        text.append(f"qarconv ({version}) unstable; urgency=medium\n\n")
        for number, (kind, words) in enumerate(paragraphs(body)):
            words = words.replace("`", "")
            if number > 0 and kind != "item":
                text.append("\n")
            if kind == "heading":
                text.append(f"  [ {words} ]\n")
            elif kind == "item":
                text.append(textwrap.fill(words, 78, initial_indent="  * ", subsequent_indent="    ") + "\n")
            else:
                text.append(textwrap.fill(words, 78, initial_indent="  ", subsequent_indent="  ") + "\n")
        text.append(f"\n -- {maintainer}  {day.strftime('%a, %d %b %Y %H:%M:%S +0000')}\n\n")
    if not text:
        sys.exit(f"{source}: no released version")
    with open(output, "w", encoding="utf-8") as file:
        file.write("".join(text).rstrip("\n") + "\n")


if __name__ == "__main__":
    main()
