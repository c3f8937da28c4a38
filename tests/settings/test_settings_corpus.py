#!/usr/bin/env python3
"""Malformed dired.ini files through the real NGauge.exe under Wine.

For each file of tests/settings/corpus/ (and the large ones big_settings.py
makes): the program starts on it in a fresh current directory, with the
servo simulator on the port the file names (or none, when that port cannot
exist: then the port failure box must come, and is answered); the port is
switched to COM7 through the port list; the program is closed.  Then:

  - the process ended by itself with exit code 0 and left no window;
  - every packet on every port is well formed: checksum right, a torque or
    position packet, no junk; each port that was opened got torque on and
    the STOP position built from the file's angle, and that STOP position
    again before the torque off as its last bytes;
  - the file is what it was, byte for byte, but for the one value COM_NO
    of the first [COM] section, now 7 (added when missing), in the file's
    own encoding; or, for the files in UNCHANGED, exactly what it was.

The port and angle each file must give are written down here by hand, from
how the platform's profile reader takes such a file (see
docs/reliability.md).  One Wine server and display serve every file.
"""

import os
import re
import sys

import big_settings
import systest
from systest import (IDCANCEL, IDOK, PORT_FAILED, TORQUE_OFF, TORQUE_ON, WM_COMMAND,
                     State, position_packet, texts)

HERE = os.path.dirname(os.path.abspath(__file__))

CORPORA = [os.path.join(HERE, "corpus")]
TARGET = 7  # the port the test switches to
FAILS = None  # a port number that cannot be opened

# file: (port opened at start, STOP angle).  Numbers are read as the
# platform does: decimal with an optional sign, wrapping at 32 bits,
# text after the digits ignored, no digits at all giving 0, an empty value
# the default.  The port is then cut to its low 16 bits.
CASES = {
    "angles_not_numbers.ini": (5, 12),
    "angles_overflowing.ini": (5, 3277),
    "angles_too_large.ini": (5, 1215752191),  # 99999999999 mod 2^32
    "baud_rate_0.ini": (5, 0),
    "baud_rate_huge.ini": (5, 0),
    "baud_rate_minus_1.ini": (5, 0),
    "binary_junk.ini": (1, 0),
    "binary_junk_after_settings.ini": (5, 15),
    "binary_junk_before_settings.ini": (5, 15),
    "blanks_around_equals.ini": (5, 15),
    "com_no_21.ini": (21, 0),  # the blank last entry of the list
    "com_no_22.ini": (22, 0),  # no entry, the port all the same
    "com_no_2147483648.ini": (0, 15),  # -2^31: low 16 bits 0
    "com_no_65539.ini": (3, 15),  # 0x10003
    "com_no_99999999999.ini": (FAILS, 15),  # 0x4876E7FF: COM59391
    "com_no_minus_1.ini": (FAILS, 15),  # 0xFFFFFFFF: COM65535
    "com_no_minus_99999999999.ini": (FAILS, 15),  # 0xB7891801: COM6145
    "com_no_not_a_number.ini": (0, 0),
    "cr_line_ends.ini": (5, 15),
    "ctrl_z_and_tabs.ini": (5, 15),
    "duplicate_keys.ini": (5, 15),  # the first of each
    "duplicate_sections.ini": (5, 15),  # the first of each
    "empty_file.ini": (1, 0),
    "empty_values.ini": (1, 0),
    "header_without_bracket.ini": (1, 0),  # no [COM] and no [CONTROL]
    "keys_before_any_section.ini": (5, 15),
    "lf_line_ends.ini": (5, 15),
    "lower_case_names.ini": (5, 15),
    "no_com_section.ini": (1, 15),
    "no_final_line_end.ini": (5, 15),
    "nul_bytes.ini": (5, 15),
    "quoted_values.ini": (5, 15),
    "utf16be_bom.ini": (5, 15),
    "utf16le_bom.ini": (5, 15),
    "utf8_bom.ini": (5, 15),
    "utf8_no_bom.ini": (5, 15),
    # tests/settings/corpus: UTF files the program reads with its own parser
    "utf8_all_keywords_unconvertible.ini": (5, 15),
    "utf8_bom_shift_jis_bytes.ini": (5, 15),
    "utf8_no_bom_blanks_and_quotes.ini": (5, 15),
    "utf8_no_bom_lf_no_com_no.ini": (1, 15),
    "utf16le_lone_surrogates.ini": (5, 15),
    "utf16le_no_com_section.ini": (1, 15),
    "utf16le_stray_last_byte.ini": (5, 15),
    # made by big_settings.py
    "long_line_1mb.ini": (5, 15),
    "ten_thousand_words.ini": (5, 15),
    "very_large.ini": (5, 15),
}

# Files the program must leave as they are: a UTF-16 file with a stray
# last byte is not edited, and the platform's writer, which would not keep
# its text, is not given it.
UNCHANGED = {"utf16le_stray_last_byte.ini"}

# --- the file as it must be afterwards ----------------------------------------------

BLANKS = " \t\v\f\x1a"
LINE = re.compile(r"([^\r\n]*)(\r\n|\r|\n)?")


def _upper(s):
    return "".join(chr(ord(c) - 32) if "a" <= c <= "z" else c for c in s)


def _set_value(text, mark, value):
    """`text` with COM_NO of the first [COM] section set to `value`: the
    value replaced where the key is, else a line after the section's last
    line that is not blank, else a new section at the end; nothing else
    touched.  `mark` characters of byte-order mark come first."""
    first_eol, header = None, None
    at = mark
    while at < len(text):
        m = LINE.match(text, at)
        content, eol = m.group(1), m.group(2) or ""
        start, at = m.start(1), m.end()
        first_eol = first_eol or eol or None
        stripped = content.strip(BLANKS)
        if not stripped:
            continue
        if stripped[0] == "[" and "]" in stripped[1:]:
            if header:
                break
            if _upper(stripped[1:stripped.rindex("]")].strip(BLANKS)) == "COM":
                header = (m.end(1), eol)
            continue
        if not header:
            continue
        header = (m.end(1), eol)  # the section's last line so far
        key, eq, rest = stripped.partition("=")
        if _upper(key.strip(BLANKS)) != "COM_NO":
            continue
        lead = start + len(content) - len(content.lstrip(BLANKS))
        end = lead + len(stripped)
        if not eq:
            return text[:end] + "=" + value + text[end:]
        begin = lead + len(key) + 1 + len(rest) - len(rest.lstrip(BLANKS))
        return text[:min(begin, end)] + value + text[end:]
    eol = first_eol or "\r\n"
    if header:
        end, header_eol = header
        if header_eol:
            cut = end + len(header_eol)
            return text[:cut] + "COM_NO=" + value + header_eol + text[cut:]
        return text + eol + "COM_NO=" + value + eol
    sep = eol if len(text) > mark and text[-1] not in "\r\n" else ""
    return text + sep + "[COM]" + eol + "COM_NO=" + value + eol


def expected_after(name, data, value):
    if name in UNCHANGED:
        return data
    for bom, codec in ((b"\xff\xfe", "utf-16-le"), (b"\xfe\xff", "utf-16-be")):
        if data.startswith(bom):
            text = data.decode(codec, "surrogatepass")
            return _set_value(text, 1, value).encode(codec, "surrogatepass")
    mark = 3 if data.startswith(b"\xef\xbb\xbf") else 0
    return _set_value(data.decode("latin-1"), mark, value).encode("latin-1")


# --- one file through the program -------------------------------------------------------


class SettingsCorpusTest(systest.SystemTestCase):

    def write_settings(self, com_no=1):
        # The harness writes the settings of each start through this: here
        # they are the file under test.
        with open(self.settings_path, "wb") as f:
            f.write(self.corpus_data)

    def run_file(self, name, data):
        port, stop = CASES[name]
        self.corpus_data = data
        ports = [p for p in (port, TARGET) if p is not None]
        self.start(ports=ports, wait=False)

        if port is FAILS:
            s = self.wait_state(lambda s: s.message_boxes(), "the port failure box")
            box = s.message_boxes()[0]
            self.assertTrue([t for t in texts(box) if t.startswith(PORT_FAILED)], texts(box))
            self.probe.ask("post %d %d %d 0" % (box["hwnd"], WM_COMMAND, IDOK))
        s = self.wait_state(State.main_visible, "the main dialog")
        self.assertEqual(s.message_boxes(), [], "a box where the port opened")
        if port is not FAILS:
            self.assertEqual(self.sim(port).wait_count(2), [TORQUE_ON, position_packet(stop)])

        self.choose_port(TARGET)
        self.assertEqual(self.sim(TARGET).wait_count(2), [TORQUE_ON, position_packet(stop)])
        if port is not FAILS:
            self.sim(port).wait_count(4)
        if name in UNCHANGED:
            # Not stored, and said so once the port has moved: the box names
            # the file and the system's reason (invalid data, 13).
            s = self.wait_state(lambda s: s.message_boxes(), "the box about COM_NO")
            text = "".join(texts(s.message_boxes()[0]))
            self.assertIn(systest.COM_NO_NOT_STORED, text)
            self.assertIn("13）", text)
            self.probe.ask("post %d %d %d 0" % (s.message_boxes()[0]["hwnd"], WM_COMMAND, IDOK))
            self.wait_state(lambda s: not s.message_boxes(), "the box to go")

        # Stored before the port is closed: the file is final now.
        with open(self.settings_path, "rb") as f:
            after = f.read()
        expected = expected_after(name, data, str(TARGET))
        if after != expected:
            self.fail("dired.ini after the port change differs at byte %d of %d/%d:\n"
                      "  expected %r\n  got      %r" %
                      (_first_difference(after, expected), len(expected), len(after),
                       expected[:300], after[:300]))

        self.assertTrue(self.probe.post_main(WM_COMMAND, IDCANCEL, 0))
        self.assert_gone()
        stop_packet = position_packet(stop)
        self.assertEqual(self.assert_ends_with_torque_off(TARGET),
                         [TORQUE_ON, stop_packet, stop_packet, TORQUE_OFF])
        if port is not FAILS:
            self.assertEqual(self.sim(port).settle(),
                             [TORQUE_ON, stop_packet, stop_packet, TORQUE_OFF])
        for p in ports:
            for packet in self.sim(p).packets:
                self.assertTrue(packet["checksum_ok"] and packet["kind"] in ("torque", "goal_position"),
                                "COM%d: %r" % (p, packet))


def _first_difference(a, b):
    for i, (x, y) in enumerate(zip(a, b)):
        if x != y:
            return i
    return min(len(a), len(b))


def _add_case(name, make):
    def test(self):
        self.run_file(name, make())
    setattr(SettingsCorpusTest, "test_" + name[:-4], test)


def _read(path):
    def read():
        with open(path, "rb") as f:
            return f.read()
    return read


def _collect():
    names = []
    for corpus in CORPORA:
        if not os.path.isdir(corpus):
            continue
        for name in sorted(n for n in os.listdir(corpus) if n.endswith(".ini")):
            if name not in names:
                names.append(name)
                _add_case(name, _read(os.path.join(corpus, name)))
    for name, make in big_settings.FILES.items():
        _add_case(name, make)
    listed = set(names) | set(big_settings.FILES)
    if listed != set(CASES):
        raise SystemExit("files and CASES disagree: %s" % sorted(listed ^ set(CASES)))


_collect()

if __name__ == "__main__":
    sys.exit(systest.main())
