#!/usr/bin/env python3
"""The test command's closing line, from the JUnit files that ctest wrote.

    junit_counts.py [--left-out N] JUNIT_FILE...

Prints "tests: N passed, N failed, N skipped" over every test case of the
files. A test that skipped itself (ctest's SKIP_RETURN_CODE or
SKIP_REGULAR_EXPRESSION) or is disabled counts as skipped, and so do the N
tests that the test command left out without running them. A test that ctest
could not start (its program or a required file missing, a fixture that
failed) counts as failed, as ctest counts it, and so does a case of any other
status: no test counts as passed unless it ran and passed. Exits 2 when a
file cannot be read as ctest's JUnit output.
"""

import argparse
import sys
import xml.etree.ElementTree as ElementTree

# The message of a <skipped> element that ctest writes for a test that
# skipped itself; its other not-run cases are failures.
SKIPPED_BY_THE_TEST = ("SKIP_RETURN_CODE", "SKIP_REGULAR_EXPRESSION")


def outcome(case):
    """'passed', 'failed' or 'skipped' for one <testcase> of ctest's."""
    status = case.get("status")
    if status == "run" and case.find("failure") is None:
        return "passed"
    if status == "disabled":
        return "skipped"
    skipped = case.find("skipped")
    if status == "notrun" and skipped is not None and skipped.get("message", "").startswith(SKIPPED_BY_THE_TEST):
        return "skipped"
    return "failed"


def unreadable(path, why):
    print(f"junit_counts: {path}: {why}", file=sys.stderr)
    sys.exit(2)


def counts(paths):
    totals = {"passed": 0, "failed": 0, "skipped": 0}
    for path in paths:
        try:
            root = ElementTree.parse(path).getroot()
        except (OSError, ElementTree.ParseError) as error:
            unreadable(path, error)
        if root.tag != "testsuite":
            unreadable(path, f"a <{root.tag}>, not ctest's <testsuite>")
        for case in root.iter("testcase"):
            totals[outcome(case)] += 1
    return totals


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--left-out", type=int, default=0, metavar="N")
    parser.add_argument("files", nargs="+", metavar="JUNIT_FILE")
    arguments = parser.parse_args()
    totals = counts(arguments.files)
    totals["skipped"] += arguments.left_out
    print(f"tests: {totals['passed']} passed, {totals['failed']} failed, {totals['skipped']} skipped")


if __name__ == "__main__":
    main()
