#!/usr/bin/env python3
"""Where the dialogs open: the main dialog in the middle of its monitor's
work area, the About box in the middle of the main dialog, and never off
the work area, even when the main dialog has been moved to its edge."""

import sys

import systest
from systest import IDM_ABOUTBOX, IDOK, WM_COMMAND, WM_SYSCOMMAND, State


def middle(rect):
    """The middle of a rectangle, doubled so that it stays whole."""
    return (rect[0] + rect[2], rect[1] + rect[3])


def size(rect):
    return (rect[2] - rect[0], rect[3] - rect[1])


class PlacementTest(systest.SystemTestCase):

    def assert_centred(self, rect, around, what):
        # Doubled coordinates: an odd size leaves the window half a pixel to
        # the left or up, so one doubled unit either way is allowed.
        for got, want, axis in zip(middle(rect), middle(around), "xy"):
            self.assertLessEqual(abs(got - want), 1, "%s off the middle in %s: %r in %r" %
                                 (what, axis, rect, around))

    def assert_inside(self, rect, area, what):
        self.assertTrue(area[0] <= rect[0] and area[1] <= rect[1] and rect[2] <= area[2] and
                        rect[3] <= area[3], "%s %r is not inside %r" % (what, rect, area))

    def open_about(self):
        self.assertTrue(self.probe.post_main(WM_SYSCOMMAND, IDM_ABOUTBOX))
        return self.wait_state(State.about, "the About box")

    def close_about(self):
        self.assertTrue(self.probe.ask("post %d %d %d 0" % (self.state().about()["hwnd"],
                                                            WM_COMMAND, IDOK))["ok"])
        self.wait_state(lambda s: s.about() is None, "the About box to close")

    def test_main_on_the_work_area_and_about_on_the_main_dialog(self):
        s = self.start()
        area = s.main["workarea"]
        self.assertIsNotNone(area)
        main = s.main["rect"]
        self.assertNotEqual(main[:2], [0, 0], "the main dialog sits in the corner")
        self.assert_centred(main, area, "the main dialog")

        s = self.open_about()
        self.assert_centred(s.about()["rect"], main, "the About box")
        self.close_about()

        # The main dialog dragged to the bottom-right corner: the About box
        # would hang off the screen if it were only centred on it.
        w, h = size(main)
        for x, y in [(area[2] - w, area[3] - h), (area[0], area[1])]:
            with self.subTest(main_at=(x, y)):
                self.assertTrue(self.probe.ask("move-main %d %d" % (x, y))["ok"])
                self.wait_state(lambda s: s.main["rect"][:2] == [x, y], "the move")
                s = self.open_about()
                about = s.about()["rect"]
                self.assert_inside(about, area, "the About box")
                self.close_about()


if __name__ == "__main__":
    sys.exit(systest.main())
