#!/usr/bin/env python3
"""The test launcher's own check: runs test_job_subject's tests through it as CTest does.

Usage: check_test_job.py --subject <subject, relative to the launcher's folder> <launcher command...>

A GoogleTest run cut short fails, with the launcher's line, whatever exit code the test ended with;
a run that ends normally, skips included, passes. The exit status is read as CTest reads it, from
the launcher run under Wine.
"""

import argparse
import subprocess
import sys
import unittest

UNFINISHED = "brisel_test_job: the test did not finish"

# (what the test does, its filter, whether the launcher must fail it)
CASES = [
    ("runs out of stack", "TestJobSubject.RunsOutOfStack", True),
    ("exits midway with 0", "TestJobSubject.ExitsMidwayWithZero", True),
    ("skips", "TestJobSubject.Skips", False),
    ("has a death test whose child exits with 0", "TestJobSubjectDeathTest.*", False),
]

LAUNCHER = []
SUBJECT = ""


class TestJobCheck(unittest.TestCase):
    def test_cases(self):
        for title, test_filter, fails in CASES:
            with self.subTest(title):
                result = subprocess.run(LAUNCHER + [SUBJECT, f"--gtest_filter={test_filter}"],
                                        capture_output=True, text=True, errors="replace")
                output = result.stdout + result.stderr
                self.assertIn("[ RUN      ]", output)
                self.assertEqual(result.returncode != 0, fails, output)
                self.assertEqual(UNFINISHED in output, fails, output)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--subject", required=True)
    parser.add_argument("launcher", nargs="+")
    arguments = parser.parse_args()
    LAUNCHER = arguments.launcher
    SUBJECT = arguments.subject
    unittest.main(argv=sys.argv[:1])
