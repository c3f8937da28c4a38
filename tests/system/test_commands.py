#!/usr/bin/env python3
"""Commands: each radio button clicked with the mouse sends its packet,
also when it is already checked; a phrase from the recogniser shows in the
result box, checks the right button and sends, and one naming the command
in force, or none, sends nothing."""

import sys


import systest
from systest import (BACKWARD, FORWARD, IDC_BACKWARD, IDC_FORWARD, IDC_RESULT,
                     IDC_STOP, PACKET_OF, STOP, TORQUE_ON)

CHECKS_OF = {IDC_STOP: (1, 0, 0), IDC_FORWARD: (0, 1, 0), IDC_BACKWARD: (0, 0, 1)}


class CommandTest(systest.SystemTestCase):

    def test_each_click_sends_its_packet(self):
        self.start()
        self.assertEqual(self.sim().wait_count(2), [TORQUE_ON, STOP])
        seen = 2
        # STOP first while STOP is already checked, then every button, and
        # each again while it is the one checked.
        for nid in (IDC_STOP, IDC_FORWARD, IDC_FORWARD, IDC_BACKWARD, IDC_BACKWARD, IDC_STOP,
                    IDC_FORWARD, IDC_STOP):
            with self.subTest(button=nid, after=seen - 2):
                self.assertEqual(self.click_radio(nid, seen), [PACKET_OF[nid]])
                seen += 1
                self.wait_state(lambda s: s.checks() == CHECKS_OF[nid], "button %d checked" % nid)
        self.assertEqual(self.sim().settle()[seen:], [], "a click sent more than one packet")

    def test_spoken_phrases(self):
        self.start(speech=True)
        self.assertEqual(self.sim().wait_count(2), [TORQUE_ON, STOP])
        # (phrase, what the result box shows, the buttons, what is sent):
        # the first command whose keyword occurs wins, in the order STOP,
        # FORWARD, BACKWARD.
        cases = [
            ("前進", (0, 1, 0), [FORWARD]),
            ("後ろへバック", (0, 0, 1), [BACKWARD]),
            ("前に止まれ", (1, 0, 0), [STOP]),
            ("すすめ", (0, 1, 0), [FORWARD]),
        ]
        seen = 2
        for phrase, checks, sent in cases:
            with self.subTest(phrase=phrase):
                self.say("phrase " + phrase)
                self.assertEqual(self.sim().wait_more(seen, len(sent)), sent)
                seen += len(sent)
                s = self.wait_state(lambda s: s.control(IDC_RESULT)["text"] == phrase + " ",
                                    "%s in the result box" % phrase)
                self.wait_state(lambda s: s.checks() == checks, "buttons %r" % (checks,))

        # A phrase naming the command in force, and one that names none,
        # send nothing and leave the buttons; the next one that names
        # another command is sent as usual (and shows that the two were
        # handled, since phrases are handled in order).
        self.say("phrase 前へ")
        self.say("phrase こんにちは")
        self.say("phrase バック")
        self.assertEqual(self.sim().wait_more(seen), [BACKWARD])
        s = self.wait_state(lambda s: s.control(IDC_RESULT)["text"] == "バック ",
                            "the last phrase shown")
        self.assertEqual(s.checks(), (0, 0, 1))
        seen += 1

        # Recognitions queued before one notification are all handled, in
        # order; the box shows the last.
        self.say("burst 2 前進|とまれ")
        self.assertEqual(self.sim().wait_more(seen, 2), [FORWARD, STOP])
        seen += 2
        self.wait_state(lambda s: s.control(IDC_RESULT)["text"] == "とまれ " and
                        s.checks() == (1, 0, 0), "the burst's last phrase")

        # A phrase whose text cannot be had shows the fallback, which names
        # no command.
        self.say("fail-text")
        self.say("phrase 後進")
        self.wait_state(lambda s: s.control(IDC_RESULT)["text"] == "<Unrecognized> ",
                        "the fallback text")

        # The box takes typing, to no effect; the next phrase replaces it.
        self.click_control(IDC_RESULT)
        self.screen.key("End", "x", "y", "z")
        s = self.wait_state(lambda s: s.control(IDC_RESULT)["text"].endswith("xyz"),
                            "the typed text in the result box")
        self.assertEqual(s.checks(), (1, 0, 0))
        self.say("phrase 後進")
        self.assertEqual(self.sim().wait_more(seen), [BACKWARD])
        seen += 1
        self.wait_state(lambda s: s.control(IDC_RESULT)["text"] == "後進 ", "後進 replacing it")
        self.assertEqual(self.sim().settle()[seen:], [])


if __name__ == "__main__":
    sys.exit(systest.main())
