#!/usr/bin/env python3
"""Checks staged diffs against difflib's matching blocks.

Each input line is "before|after|kept": two lists of element ids separated
by spaces and the number of elements the diff kept in place (neither
removed, inserted nor moved). A diff that keeps fewer elements in place than
difflib.SequenceMatcher (without its junk heuristic) matches moves more than
it has to; every such line is printed, and the exit status is 1.
"""
import difflib
import sys


def matched(before, after):
    matcher = difflib.SequenceMatcher(None, before, after, autojunk=False)
    return sum(block.size for block in matcher.get_matching_blocks())


def main(path):
    failures = 0
    with open(path, encoding="utf-8") as cases:
        for line in cases:
            before, after, kept = line.rstrip("\n").split("|")
            before, after = before.split(), after.split()
            expected = matched(before, after)
            if int(kept) < expected:
                failures += 1
                print(f"kept {kept} < difflib {expected}: {line.strip()}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
