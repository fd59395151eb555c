#!/usr/bin/env python3
"""tests/left-out-under-emulators.tsv, which the test command reads only
under an emulator: each row names presets that exist and a pattern ctest can
take, so that a mistyped row does not leave nothing out unseen until an
emulated run of an hour."""

import json
import re
import unittest
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]


class LeftOutList(unittest.TestCase):
    def test_each_row_names_a_preset_and_a_pattern(self):
        presets = json.loads((ROOT / "CMakePresets.json").read_text())
        test_presets = {preset["name"] for preset in presets["testPresets"] if not preset.get("hidden")}
        builds = {preset["name"] for preset in presets["configurePresets"] if not preset.get("hidden")}
        rows = [line for line in (ROOT / "tests/left-out-under-emulators.tsv").read_text().splitlines()
                if line and not line.startswith("#")]
        self.assertTrue(rows)
        for row in rows:
            with self.subTest(row[:60]):
                fields = row.split("\t")
                self.assertEqual(len(fields), 4, "the emulator, the preset, the tests and the reason, tab-separated")
                emulator, preset, tests, reason = fields
                self.assertTrue(emulator and reason.strip())
                if tests == "*":
                    self.assertIn(preset, test_presets | builds | {"*"})
                else:
                    self.assertIn(preset, test_presets | {"*"}, "tests by name are left out of a test preset")
                    re.compile(tests)


if __name__ == "__main__":
    unittest.main()
