#!/usr/bin/env python3
"""tools/private_headers.py on small made-up checkouts: who may include a
private header, and what a public header may include."""

import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

SCRIPT = Path(__file__).resolve().parents[2] / "tools" / "private_headers.py"
PRIVATE = '#include "bmp/detail/Header.h"\n'


class PrivateHeaders(unittest.TestCase):
    def check(self, files):
        with tempfile.TemporaryDirectory() as root:
            files = {"layer/bmp/detail/Header.h": "", **files}
            for name, text in files.items():
                path = Path(root, name)
                path.parent.mkdir(parents=True, exist_ok=True)
                path.write_text(text, encoding="utf-8")
            return subprocess.run([sys.executable, str(SCRIPT), root], capture_output=True, text=True)

    def test_who_may_include_what(self):
        cases = {
            # file: (text, whether it is a breach)
            "layer/bmp/Reader.cpp": (PRIVATE, False),
            "layer/canvas/detail/Rows.h": (PRIVATE, False),
            "tests/bmp/reader_test.cpp": (PRIVATE, False),
            "bench/load_bench.cpp": (PRIVATE, False),
            "fuzz/fuzzer.cpp": (PRIVATE, False),
            "layer/bmp/Reader.h": (PRIVATE, True),
            "src/Unit1.cpp": (PRIVATE, True),
            "tools/bmp2pam.cpp": (PRIVATE, True),
            "layer/forms/Form.h": ("#include <QWidget>\n", True),
            "layer/forms/Form.cpp": ("#include <QWidget>\n", False),
            "layer/forms/detail/Window.h": ("#include <QWidget>\n", False),
            "layer/forms/Events.h": ("#include <functional>\n", False),
        }
        for name, (text, breach) in cases.items():
            with self.subTest(name):
                result = self.check({name: text})
                self.assertEqual(result.returncode, 1 if breach else 0, result.stdout + result.stderr)
                self.assertEqual(name in result.stdout, breach, result.stdout)

    def test_a_checkout_without_the_layer_fails(self):
        with tempfile.TemporaryDirectory() as root:
            result = subprocess.run([sys.executable, str(SCRIPT), root], capture_output=True, text=True)
        self.assertEqual(result.returncode, 1)


if __name__ == "__main__":
    unittest.main()
