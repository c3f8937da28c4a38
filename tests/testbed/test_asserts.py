#!/usr/bin/env python3
"""Asserts in the Windows test trees: compiled in, and reported.

- NGauge.exe of this tree calls the runtime's assert (it is built without
  NDEBUG) and sets the runtime's error mode (AssertsToStderr.cpp is linked
  in), as the import table shows.
- A GUI program built the same way whose one act is a failed assert ends
  at once with abort's exit code and the assert's message on stderr, where
  the harness shows it: no modal box waits for a click that no test gives.
  The harness then fails the test with that message (systest's
  finish_run), whatever the test itself saw.

Paths come from CTest (tests/CMakeLists.txt):
  NGAUGE_EXE                  this tree's NGauge.exe
  NGAUGE_ASSERT_FAILS_IN_GUI  ngauge-assert-fails-in-gui.exe
  NGAUGE_MINGW_TARGET         the MinGW-w64 target whose objdump reads them
"""

import os
import sys

import systest

# msvcrt's abort() ends the process with this code.
ABORT_EXIT_CODE = 3


class AssertsTest(systest.SystemTestCase):

    def test_the_program_is_built_with_its_asserts_reported_on_stderr(self):
        names = systest.imported_names(os.environ["NGAUGE_EXE"], os.environ["NGAUGE_MINGW_TARGET"])
        self.assertTrue(names & systest.ASSERT_IMPORTS,
                        "NGauge.exe calls no assert: built with NDEBUG")
        self.assertIn("_set_error_mode", names,
                      "NGauge.exe leaves a failed assert to the runtime's box")

    def test_a_failed_assert_in_a_gui_program_ends_it_and_fails_the_test(self):
        # Started as the harness starts NGauge.exe, so that its own check
        # is tried too.
        self.start(exe=os.environ["NGAUGE_ASSERT_FAILS_IN_GUI"], ports=(), settings=False,
                   wait=False)
        # Its end, or the runtime's box, whichever shows first: a box fails
        # the test at once, with its text.
        ended_or_box = systest.wait_until(
            lambda: ("ended" if self.program.poll() is not None else None) or
            self.state().message_boxes(), "the program's end or a box")
        if ended_or_box != "ended":
            self.fail("a box waits for a click instead: %r" %
                      [systest.texts(box) for box in ended_or_box])
        rc = self.program.returncode
        said = self.program_output()
        self.assertIn(systest.ASSERT_FAILED, said)
        self.assertIn("the planted failure of this check", said)
        self.assertIn("AssertFailsInGui.cpp", said, "the message names the file")
        self.assertEqual(rc, ABORT_EXIT_CODE, said)
        # The harness fails a test whose program reported a failed assert,
        # with the message, even one that expected the program to end.
        with self.assertRaisesRegex(AssertionError, "the planted failure of this check"):
            self.finish_run()


if __name__ == "__main__":
    sys.exit(systest.main())
