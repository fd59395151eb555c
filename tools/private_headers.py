#!/usr/bin/env python3
"""Checks what may include the layer's headers, and exits 1 on any breach.

The layer's private headers are those in a detail/ folder (layer/bmp/detail/
BmpHeader.h). Only the layer's own source files and private headers include
them, and the tests, benchmarks and fuzzer, which look inside: never the
viewer, a command in tools/, or a public header. Public headers show only the
layer and the standard library: no toolkit header (<Q...>), so that the
viewer, which sees only them, never sees the toolkit.

Usage: tools/private_headers.py [ROOT], ROOT being the checkout (default .).
"""
import pathlib
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+([<"])([^>"]+)[>"]', re.MULTILINE)
# Folders whose files may look inside the layer.
INSIDERS = ("tests", "bench", "fuzz")
SOURCES = (".h", ".cpp")


def is_private(header):
    return "detail" in pathlib.PurePosixPath(header).parts


def breaches(root):
    layer = root / "layer"
    if not layer.is_dir():
        yield f"{layer}: no such folder"
        return
    for path in sorted(p for p in root.rglob("*") if p.suffix in SOURCES):
        relative = path.relative_to(root)
        top = relative.parts[0]
        if top in INSIDERS or top not in ("layer", "src", "tools"):
            continue
        public_header = top == "layer" and path.suffix == ".h" and not is_private(relative)
        text = path.read_text(encoding="utf-8")
        for line, (quote, included) in ((text.count("\n", 0, m.start()) + 1, m.groups()) for m in INCLUDE.finditer(text)):
            where = f"{relative}:{line}"
            if quote == '"' and is_private(included) and (top != "layer" or public_header):
                yield f"{where}: includes the private header {included}"
            if quote == "<" and public_header and re.match(r"Q[A-Za-z]", included):
                yield f"{where}: a public header includes the toolkit's {included}"


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".")
    found = list(breaches(root))
    for breach in found:
        print(breach)
    print(f"{len(found)} breach" + ("" if len(found) == 1 else "es"))
    sys.exit(1 if found else 0)


if __name__ == "__main__":
    main()
