#!/usr/bin/env python3
"""Prints the include circles among the layer's units, largest first, and
exits 1 when there is one.

A unit is a header and its source file of the same name (Form.h and
Form.cpp); unit A reaches unit B when either of A's files includes B's
header. A circle is a set of units each of which reaches every other one
through such includes (a strongly connected component of more than one
unit). Usage: tools/include_circles.py [FOLDER], FOLDER defaulting to
layer. A folder that holds no unit exits 1 too, so that a mistyped or moved
folder never passes as one without circles.
"""
import pathlib
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)


def units_and_links(root):
    files = [p for p in root.rglob("*") if p.suffix in (".h", ".cpp")]
    units = {p.stem for p in files}
    links = {unit: set() for unit in units}
    for path in files:
        for included in INCLUDE.findall(path.read_text(encoding="utf-8")):
            target = pathlib.PurePath(included).stem
            if target in units and target != path.stem:
                links[path.stem].add(target)
    return links


def circles(links):
    """Tarjan's strongly connected components, those of two units or more."""
    index, low, on_stack, stack, found = {}, {}, set(), [], []

    def visit(unit):
        index[unit] = low[unit] = len(index)
        stack.append(unit)
        on_stack.add(unit)
        for target in sorted(links[unit]):
            if target not in index:
                visit(target)
                low[unit] = min(low[unit], low[target])
            elif target in on_stack:
                low[unit] = min(low[unit], index[target])
        if low[unit] == index[unit]:
            component = []
            while True:
                member = stack.pop()
                on_stack.discard(member)
                component.append(member)
                if member == unit:
                    break
            if len(component) > 1:
                found.append(sorted(component))

    sys.setrecursionlimit(10000)
    for unit in sorted(links):
        if unit not in index:
            visit(unit)
    return sorted(found, key=lambda c: (-len(c), c))


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else "layer")
    links = units_and_links(root)
    if not links:
        print(f"{root}: no units (no .h or .cpp file)", file=sys.stderr)
        sys.exit(1)
    found = circles(links)
    for component in found:
        print(f"{len(component)}: {', '.join(component)}")
    count = "no circle" if not found else f"{len(found)} circle" + ("s" if len(found) > 1 else "")
    print(f"{len(links)} units, {count}")
    if found:
        sys.exit(1)


if __name__ == "__main__":
    main()
