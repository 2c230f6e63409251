#!/usr/bin/env python3
"""Times several commands side by side: each round runs every command once,
in an order that turns by one each round, so that a change of the machine's
load falls on all of them alike. Prints one JSON object: for each label its
best and median seconds and every run's time.

usage: interleaved.py [--runs N] [--prepare CMD] [--prepare-for LABEL CMD]... LABEL=COMMAND...

--prepare runs before every command, --prepare-for before those of one label
(after --prepare); neither is timed.

A label that starts with "self:" names a command that times itself: its
seconds are the number after "total" in what it prints (the I/O floor's
timed part, without its untimed loading)."""
import json
import statistics
import subprocess
import sys
import time


def run_once(label, command, prepare, own):
    for step in (prepare, own):
        if step:
            subprocess.run(step, shell=True, check=True)
    start = time.perf_counter()
    done = subprocess.run(command, shell=True, check=True, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    seconds = time.perf_counter() - start
    if label.startswith("self:"):
        words = done.stdout.split()
        seconds = float(words[words.index("total") + 1])
    return seconds


def main(argv):
    runs, prepare, commands, own = 5, "", [], {}
    args = iter(argv)
    for arg in args:
        if arg == "--runs":
            runs = int(next(args))
        elif arg == "--prepare":
            prepare = next(args)
        elif arg == "--prepare-for":
            label = next(args)
            own[label] = next(args)
        else:
            label, _, command = arg.partition("=")
            commands.append((label, command))
    times = {label: [] for label, _ in commands}
    for round_ in range(runs):
        turn = round_ % len(commands)
        for label, command in commands[turn:] + commands[:turn]:
            times[label].append(run_once(label, command, prepare, own.get(label, "")))
    print(json.dumps({label.removeprefix("self:"): {"best": min(t), "median": statistics.median(t), "times": t}
                      for label, t in times.items()}))


if __name__ == "__main__":
    main(sys.argv[1:])
