#!/usr/bin/env python3
"""dired.ini as people save it today, through the real NGauge.exe under
Wine with the stand-in recogniser: each settings text saved in Shift_JIS,
UTF-8 without and with a byte-order mark, and UTF-16 LE with a mark.

For every file: the program opens the port the file names and sends the
STOP position from its angle; spoken phrases select the commands the
file's keywords say (and a keyword with no Shift_JIS form is no keyword at
all, not a '?' that any phrase holding one would match); the port is
switched to COM7 through the port list, and then the file is the file
before with only COM_NO changed (or added after the [COM] section's last
line), byte for byte, in its own encoding.
"""

import sys

import systest
from systest import (ENCODINGS, IDC_RESULT, IDCANCEL, TORQUE_OFF, TORQUE_ON, WM_COMMAND,
                     encoding_of, position_packet, saved)

TARGET = 7
ANGLES = {"STOP": 5, "FORWARD": 30, "BACKWARD": -45}
STOP, FORWARD, BACKWARD = (position_packet(ANGLES[k]) for k in ("STOP", "FORWARD", "BACKWARD"))
CONTROL = "[CONTROL]\r\nSTOP=5\r\nFORWARD=30\r\nBACKWARD=-45\r\n"

# name: (text before, text after storing COM7, port at start,
#        [(phrase, packets sent)...]).  For Shift_JIS, "☃" and "café" go
# from the text: Shift_JIS cannot hold them, and the program must read the
# other files as if they were not there.
CASES = {
    "plain": (
        "; 配線メモ: サーボは COM5\r\n[COM]\r\nCOM_NO=5\r\nBAUD_RATE=115200\r\n\r\n"
        "[WORD]\r\nSTOP=止,とまれ\r\nFORWARD=前,すすめ\r\nBACKWARD=後,バック\r\n\r\n" + CONTROL,
        "; 配線メモ: サーボは COM5\r\n[COM]\r\nCOM_NO=7\r\nBAUD_RATE=115200\r\n\r\n"
        "[WORD]\r\nSTOP=止,とまれ\r\nFORWARD=前,すすめ\r\nBACKWARD=後,バック\r\n\r\n" + CONTROL,
        5,
        [("すすめ", [FORWARD]), ("バックして", [BACKWARD]), ("とまれ", [STOP])]),
    # No COM_NO yet (port 1; the key is added after BAUD_RATE), LF line
    # ends, and keywords Shift_JIS has no form of.
    "no_ansi_form": (
        "[COM]\nBAUD_RATE=115200\n\n[WORD]\nSTOP=止\nFORWARD=café,すすめ\nBACKWARD=後,☃\n\n"
        + CONTROL.replace("\r\n", "\n"),
        "[COM]\nBAUD_RATE=115200\nCOM_NO=7\n\n[WORD]\nSTOP=止\nFORWARD=café,すすめ\n"
        "BACKWARD=後,☃\n\n" + CONTROL.replace("\r\n", "\n"),
        1,
        # BACKWARD would hold '?' if ☃ became '?', FORWARD "cafe" if é were
        # fitted to 'e' (STOP, the command in force, could not show either).
        # Both send nothing; the phrase after them shows they were handled.
        [("それは?", []), ("cafe", []), ("すすめ", [FORWARD])]),
}


def ansi_text(text):
    return text.replace(",☃", "").replace("café,", "")


class SettingsEncodingTest(systest.SystemTestCase):

    def write_settings(self, com_no=1):
        with open(self.settings_path, "wb") as f:
            f.write(self.file_data)

    def run_case(self, name, encoding):
        before, after, port, phrases = CASES[name]
        if encoding == "shift_jis":
            before, after = ansi_text(before), ansi_text(after)
        self.file_data = saved(before, encoding)
        self.assertEqual(encoding_of(self.file_data), encoding)
        ports = (port, TARGET)
        self.start(ports=ports, speech=True)
        sim = self.sim(port)
        self.assertEqual(sim.wait_count(2), [TORQUE_ON, STOP])

        seen = 2
        for phrase, sent in phrases:
            self.say("phrase " + phrase)
            if sent:
                self.assertEqual(sim.wait_more(seen, len(sent)), sent, phrase)
                seen += len(sent)
                self.wait_state(lambda s: s.control(IDC_RESULT)["text"] == phrase + " ",
                                "%s in the result box" % phrase)
        self.assertEqual(sim.settle()[2:], [p for _, sent in phrases for p in sent],
                         "a phrase sent what its keywords do not say")

        self.choose_port(TARGET)
        self.assertEqual(self.sim(TARGET).wait_count(2), [TORQUE_ON, STOP])
        with open(self.settings_path, "rb") as f:
            data = f.read()
        self.assertEqual(data, saved(after, encoding))
        self.assertEqual(encoding_of(data), encoding)

        self.assertTrue(self.probe.post_main(WM_COMMAND, IDCANCEL, 0))
        self.assert_gone()
        self.assertEqual(self.assert_ends_with_torque_off(TARGET),
                         [TORQUE_ON, STOP, STOP, TORQUE_OFF])
        self.assertEqual(sim.settle()[-2:], [STOP, TORQUE_OFF])


def _add(name, encoding):
    def test(self):
        self.run_case(name, encoding)
    setattr(SettingsEncodingTest, "test_%s_%s" % (name, encoding.replace("-", "_")), test)


for _name in CASES:
    for _encoding in ENCODINGS:
        _add(_name, _encoding)

if __name__ == "__main__":
    sys.exit(systest.main())
