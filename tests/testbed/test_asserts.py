#!/usr/bin/env python3
"""Asserts in the Windows test trees: compiled in, and reported.

- NGauge.exe of this tree calls the runtime's assert (it is built without
  NDEBUG) and sets the runtime's error mode (AssertsToStderr.cpp is linked
  in), as the import table shows.
- A GUI program built the same way whose one act is a failed assert ends
  at once with abort's exit code and the assert's message on stderr, where
  the harness shows it: no modal box waits for a click that no test gives.

Paths come from CTest (tests/CMakeLists.txt):
  NGAUGE_EXE                  this tree's NGauge.exe
  NGAUGE_ASSERT_FAILS_IN_GUI  ngauge-assert-fails-in-gui.exe
  NGAUGE_MINGW_TARGET         the MinGW-w64 target whose objdump reads them
"""

import os
import subprocess
import sys
import unittest

import systest
import winebed

# msvcrt's abort() ends the process with this code.
ABORT_EXIT_CODE = 3


class AssertsTest(unittest.TestCase):

    def test_the_program_is_built_with_its_asserts_reported_on_stderr(self):
        names = systest.imported_names(os.environ["NGAUGE_EXE"], os.environ["NGAUGE_MINGW_TARGET"])
        self.assertTrue(names & systest.ASSERT_IMPORTS,
                        "NGauge.exe calls no assert: built with NDEBUG")
        self.assertIn("_set_error_mode", names,
                      "NGauge.exe leaves a failed assert to the runtime's box")

    def test_a_failed_assert_in_a_gui_program_ends_it_with_its_message(self):
        exe = os.environ["NGAUGE_ASSERT_FAILS_IN_GUI"]
        with winebed.Bed() as bed:
            proc = bed.spawn(["wine", exe], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                             stderr=subprocess.STDOUT)
            try:
                out, _ = proc.communicate(timeout=systest.DEADLINE)
            except subprocess.TimeoutExpired:
                out = None
            if out is None:
                bed.end(proc)
                self.fail("the program did not end: a box is waiting for a click")
        text = out.decode("utf-8", "replace")
        self.assertIn("Assertion failed", text)
        self.assertIn("the planted failure of this check", text)
        self.assertIn("AssertFailsInGui.cpp", text, "the message names the file")
        self.assertEqual(proc.returncode, ABORT_EXIT_CODE, text)


if __name__ == "__main__":
    sys.exit(0 if unittest.main(exit=False, verbosity=2).result.wasSuccessful() else 1)
