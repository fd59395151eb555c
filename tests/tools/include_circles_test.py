#!/usr/bin/env python3
"""tools/include_circles.py on small made-up folders: which circles it finds,
and that a folder without units never passes."""

import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

SCRIPT = Path(__file__).resolve().parents[2] / "tools" / "include_circles.py"
# Longer than any file's first lines or first block of bytes.
OPENING_COMMENT = "".join(f"// {number:3}: what the unit is for, and why it is written as it is.\n"
                          for number in range(200))


def run(folder):
    return subprocess.run([sys.executable, str(SCRIPT), str(folder)], capture_output=True, text=True)


class IncludeCircles(unittest.TestCase):
    def check(self, files, status, circles):
        with tempfile.TemporaryDirectory() as root:
            for name, text in files.items():
                path = Path(root, name)
                path.parent.mkdir(parents=True, exist_ok=True)
                path.write_text(text, encoding="utf-8")
            result = run(root)
        self.assertEqual(result.returncode, status, result.stdout + result.stderr)
        self.assertEqual([line for line in result.stdout.splitlines() if line[0].isdigit() and ":" in line], circles)

    def test_circles(self):
        cases = {
            "a chain, read downwards only": (
                {"A.h": '#include "B.h"\n', "B.cpp": '#include "B.h"\n#include "C.h"\n', "B.h": "", "C.h": ""},
                0,
                [],
            ),
            # The header of one unit, the source of the other: the pair still reaches each other.
            "two units through a source file": (
                {"A.h": "", "A.cpp": '#include "B.h"\n', "B.h": "", "B.cpp": '#include "A.h"\n'},
                1,
                ["2: A, B"],
            ),
            # A private header in detail/ pairs with the source of its stem a folder up.
            "three units through a private header": (
                {
                    "A.cpp": '#include "B.h"\n',
                    "B.h": '#include "C.h"\n',
                    "detail/C.h": "",
                    "C.cpp": '#include "A.h"\n',
                    "A.h": "",
                },
                1,
                ["3: A, B, C"],
            ),
            # Includes below a long opening comment, and below code, count as the first lines' do.
            "two units through includes further down": (
                {
                    "A.h": OPENING_COMMENT + "#pragma once\nnamespace a {}\n#include \"B.h\"\n",
                    "B.h": "",
                    "B.cpp": OPENING_COMMENT + '#include "B.h"\n\nint b() { return 0; }\n\n  #  include "A.h"\n',
                },
                1,
                ["2: A, B"],
            ),
        }
        for what, (files, status, circles) in cases.items():
            with self.subTest(what):
                self.check(files, status, circles)

    def test_a_folder_without_units_fails(self):
        with tempfile.TemporaryDirectory() as root:
            Path(root, "README.md").write_text("no code here\n", encoding="utf-8")
            for folder in (Path(root), Path(root, "missing")):
                with self.subTest(folder=folder.name):
                    result = run(folder)
                    self.assertEqual(result.returncode, 1)
                    self.assertIn("no units", result.stderr)


if __name__ == "__main__":
    unittest.main()
