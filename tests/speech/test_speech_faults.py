#!/usr/bin/env python3
"""Recogniser faults end to end: the real NGauge.exe under Wine with the
stand-in recogniser, fed a 10,000-character phrase, text retrieval failing
on every other phrase, characters with no Shift_JIS form and a burst of
recognitions.  The program must keep going, the result box must show
valid text (Shift_JIS of at most 255 bytes), every packet must be well
formed, and the program must close with torque off.

(The controller-level test, tests/speech/FaultSpeechTest.cpp, covers the
same faults in more cases and counts; this is the whole program once.)
"""

import sys

import systest
from systest import (BACKWARD, FORWARD, IDC_RESULT, IDCANCEL, STOP, TORQUE_OFF,
                     TORQUE_ON, WM_COMMAND)


def shown_for(phrase):
    """What the box shows for a phrase made only of characters Shift_JIS
    has: the phrase and its space, cut after the last whole character that
    fits in 255 bytes."""
    out = b""
    for ch in phrase + " ":
        b = ch.encode("cp932")
        if len(out) + len(b) > 255:
            break
        out += b
    return out.decode("cp932")


class SpeechFaultTest(systest.SystemTestCase):

    def wait_text(self, text):
        return self.wait_state(lambda s: s.control(IDC_RESULT)["text"] == text,
                               "the result box to show %r" % text[:40])

    def assert_valid(self, s):
        text = s.control(IDC_RESULT)["text"]
        data = text.encode("cp932")  # raises if it is not Shift_JIS text
        self.assertLessEqual(len(data), 255)
        return text

    def test_recogniser_faults(self):
        s = self.start(speech=True)
        s = self.wait_state(lambda s: s.control(IDC_RESULT)["enabled"], "the result box enabled")
        sim = self.sim()
        self.assertEqual(sim.wait_count(2), [TORQUE_ON, STOP])

        # 10,000 characters: 127 of them fit, the space does not.
        self.say("phrase " + "後" * 10000)
        self.assert_valid(self.wait_text(shown_for("後" * 10000)))
        self.assertEqual(sim.wait_more(2), [BACKWARD])

        # Every other phrase's text cannot be had: "<Unrecognized> ", which
        # names no command; the others select as usual.
        for line in ("fail-text", "phrase 前進", "phrase 止まれ", "fail-text", "phrase 前進",
                     "phrase すすめ"):
            self.say(line)
        self.assert_valid(self.wait_text("すすめ "))
        self.assertEqual(sim.wait_more(3, 2), [STOP, FORWARD])
        self.say("fail-text")
        self.say("phrase 後進")
        self.wait_text("<Unrecognized> ")

        # Characters Shift_JIS has no form for, around a keyword.
        self.say("phrase €☃😀é𠮟後ñ")
        s = self.wait_state(lambda s: s.control(IDC_RESULT)["text"].endswith("ñ ") or
                            s.control(IDC_RESULT)["text"].endswith("n ") or
                            s.control(IDC_RESULT)["text"].endswith("? "),
                            "the phrase with foreign characters")
        self.assertIn("後", self.assert_valid(s))
        self.assertEqual(sim.wait_more(5), [BACKWARD])

        # A burst of recognitions, handled in order, all of them.
        self.say("burst 1000 前進|止まれ")
        self.assert_valid(self.wait_text("止まれ "))
        self.assertEqual(sim.wait_count(6 + 1000)[6:], [FORWARD, STOP] * 500)

        # The stand-in's report, asked for: listening still, nothing queued,
        # and the text of every recognition so far fetched once: 1 + 4 + 1
        # + 1 phrases and the burst.
        report = self.recogniser_report()
        self.assertEqual((report["listening"], report["queued"]), (1, 0))
        self.assertEqual(sum(c.startswith("GetText ") for c in report["calls"]), 1007)
        # Every notification came from the stand-in's own thread, as SAPI's
        # do, not from the dialog's: handled all the same.
        self.assertNotIn(report["post-thread"], (0, self.state().main["thread"]))
        self.assertEqual(report["post-thread"], report["worker-thread"])

        self.assertTrue(self.probe.post_main(WM_COMMAND, IDCANCEL, 0))
        self.assert_gone()
        # Written again as the program let its last object go: none left.
        final = self.recogniser_report(ask=False)
        self.assertEqual((final["objects"], final["refs"]), (0, 0))
        # And its thread had ended by then.
        self.assertEqual(final["worker-thread"], 0)
        packets = self.assert_ends_with_torque_off()
        self.assertEqual(packets[-2:], [STOP, TORQUE_OFF])
        for packet in sim.packets:
            self.assertTrue(packet["checksum_ok"] and packet["kind"] in ("torque", "goal_position"),
                            packet)


if __name__ == "__main__":
    sys.exit(systest.main())
