#!/usr/bin/env python3
"""tools/junit_counts.py, the test command's closing line, on JUnit files
as ctest writes them: small ones by hand, and one from this machine's ctest."""

import shutil
import subprocess
import sys
import tempfile
import textwrap
import unittest
from pathlib import Path

SCRIPT = Path(__file__).resolve().parents[2] / "tools" / "junit_counts.py"

# One <testcase> of each kind, as ctest 3.25 writes it.
CASES = {
    "passed": ('<testcase name="t" classname="t" time="0.01" status="run"><system-out>ok</system-out></testcase>',
               "passed"),
    "failed": ('<testcase name="t" classname="t" time="0.01" status="fail"><failure message=""/>'
               "<system-out>Expected: 3</system-out></testcase>", "failed"),
    # ctest says "Timeout" in its text; its JUnit case is a failure like any other.
    "timed out": ('<testcase name="t" classname="t" time="1.5" status="fail"><failure message=""/>'
                  "<system-out></system-out></testcase>", "failed"),
    "skipped itself by its exit status": (
        '<testcase name="t" classname="t" time="0.01" status="notrun">'
        '<skipped message="SKIP_RETURN_CODE=77"/><system-out></system-out></testcase>', "skipped"),
    # GoogleTest's GTEST_SKIP, as gtest_discover_tests registers its cases.
    "skipped itself by its output": (
        '<testcase name="t" classname="t" time="0.01" status="notrun">'
        '<skipped message="SKIP_REGULAR_EXPRESSION_MATCHED"/><system-out>[  SKIPPED ] t</system-out></testcase>',
        "skipped"),
    "disabled": ('<testcase name="t" classname="t" time="0" status="disabled"><system-out>Disabled</system-out>'
                 "</testcase>", "skipped"),
    # Not run either, but ctest counts it among the failures.
    "its program missing": ('<testcase name="t" classname="t" time="0" status="notrun">'
                            '<skipped message="Unable to find executable"/>'
                            "<system-out>Unable to find executable: t</system-out></testcase>", "failed"),
    "a status of another kind": ('<testcase name="t" classname="t" time="0" status="interrupted"/>', "failed"),
}


def suite(*cases):
    return f'<?xml version="1.0" encoding="UTF-8"?>\n<testsuite name="(empty)" tests="{len(cases)}">\n' + \
        "\n".join(cases) + "\n</testsuite>\n"


def closing_line(passed, failed, skipped):
    return f"tests: {passed} passed, {failed} failed, {skipped} skipped"


class JunitCounts(unittest.TestCase):
    def run_script(self, texts, *options):
        with tempfile.TemporaryDirectory() as folder:
            paths = []
            for number, text in enumerate(texts, 1):
                paths.append(Path(folder, f"{number}.xml"))
                paths[-1].write_text(text, encoding="utf-8")
            return subprocess.run([sys.executable, SCRIPT, *options, *paths], capture_output=True, text=True)

    def test_each_kind_of_case(self):
        for name, (case, outcome) in CASES.items():
            with self.subTest(name):
                result = self.run_script([suite(case)])
                self.assertEqual(result.returncode, 0, result.stderr)
                counts = {kind: int(kind == outcome) for kind in ("passed", "failed", "skipped")}
                self.assertEqual(result.stdout, closing_line(**counts) + "\n")

    def test_runs_add_up_with_the_left_out_tests(self):
        kinds = [case for case, _ in CASES.values()]
        result = self.run_script([suite(*kinds), suite(), suite(kinds[0], kinds[0])], "--left-out", "5")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout, closing_line(passed=3, failed=4, skipped=3 + 5) + "\n")

    def test_an_unreadable_file_stops_it(self):
        cases = {
            "cut short, as an interrupted run leaves it": suite(CASES["passed"][0])[:-20],
            "not ctest's": '<?xml version="1.0"?><testsuites><testsuite/></testsuites>',
        }
        for name, text in cases.items():
            with self.subTest(name):
                result = self.run_script([suite(CASES["passed"][0]), text])
                self.assertEqual(result.returncode, 2)
                self.assertEqual(result.stdout, "")
                self.assertIn("2.xml", result.stderr)

    @unittest.skipUnless(shutil.which("cmake") and shutil.which("ctest"), "no cmake and ctest")
    def test_what_this_machines_ctest_writes(self):
        project = textwrap.dedent("""\
            cmake_minimum_required(VERSION 3.25)
            project(counts NONE)
            enable_testing()
            add_test(NAME passes COMMAND true)
            add_test(NAME fails COMMAND false)
            add_test(NAME times_out COMMAND sleep 60)
            set_tests_properties(times_out PROPERTIES TIMEOUT 1)
            add_test(NAME has_no_program COMMAND ${CMAKE_CURRENT_BINARY_DIR}/missing)
            add_test(NAME skips_by_status COMMAND sh -c "exit 77")
            set_tests_properties(skips_by_status PROPERTIES SKIP_RETURN_CODE 77)
            add_test(NAME skips_by_output COMMAND echo "[  SKIPPED ] skips_by_output")
            set_tests_properties(skips_by_output PROPERTIES SKIP_REGULAR_EXPRESSION "\\\\[  SKIPPED \\\\]")
            add_test(NAME is_disabled COMMAND true)
            set_tests_properties(is_disabled PROPERTIES DISABLED TRUE)
            """)
        with tempfile.TemporaryDirectory() as folder:
            Path(folder, "CMakeLists.txt").write_text(project)
            build, junit = Path(folder, "build"), Path(folder, "results.xml")
            subprocess.run(["cmake", "-S", folder, "-B", build], check=True, capture_output=True)
            ctest = subprocess.run(["ctest", "--test-dir", build, "-j", "4", "--output-junit", junit],
                                   capture_output=True, text=True)
            self.assertIn("3 tests failed out of 6", ctest.stdout)
            result = subprocess.run([sys.executable, SCRIPT, junit], capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout, closing_line(passed=1, failed=3, skipped=3) + "\n")


if __name__ == "__main__":
    unittest.main()
