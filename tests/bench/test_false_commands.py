"""The false-command counter (bench/FalseCommands.cpp, the tool behind
scripts/bench false-commands): on a small fixture whose every phrase has a
known outcome, its counts and its listing under MATCH=ANY, MATCH=WHOLE and
a call word.  The tool's path is in NGAUGE_FALSE_COMMANDS."""

import os
import subprocess
import tempfile
import unittest

TOOL = os.environ["NGAUGE_FALSE_COMMANDS"]

# The keywords.  BACKWARD's 後 ends in a space: it can only match when the
# tool gives each phrase the trailing space a recognised phrase has.
VALUES = {"--stop": "止まれ,ストップ", "--forward": "前進", "--backward": "バック,後 "}

# Each phrase with the command it selects under ANY, WHOLE and WHOLE with
# CALL=電車 (None: nothing).  The file has CRLF on one line and no newline
# after the last.
PHRASES = [
    ("前進。", "forward", "forward", None),
    ("前進して止まれ", "stop", None, None),  # STOP is tried first
    ("名前", None, None, None),
    ("バックアップ", "backward", None, None),
    ("後", "backward", "backward", None),  # only through the added space
    ("「ストップ」", "stop", "stop", "stop"),  # on a CRLF line; STOP needs no call word
    ("電車、前進", "forward", None, "forward"),  # the last line, no newline
]


def fixture_bytes():
    lines = [p.encode("cp932") for p, *_ in PHRASES]
    lines[5] += b"\r"
    return b"\n".join(lines)


def run(*extra, path=None, data=None):
    args = [TOOL]
    for option, value in VALUES.items():
        args += [option, value.encode("cp932")]
    args += [a.encode("cp932") if isinstance(a, str) else a for a in extra]
    if path:
        args.append(path)
    return subprocess.run(args, input=data, capture_output=True, timeout=60)


def parse(stdout):
    counts, listed = {}, []
    for line in stdout.split(b"\n"):
        if line.startswith(b"+"):
            command, phrase = line[1:].split(b"\t")
            listed.append((command.decode(), phrase.decode("cp932")))
        elif line:
            name, value = line.split(b" ")
            counts[name.decode()] = int(value)
    return counts, listed


def expected(column):
    acted = [(c[column], p) for p, *c in PHRASES if c[column]]
    counts = {"phrases": len(PHRASES), "acted": len(acted), "none": len(PHRASES) - len(acted)}
    for name in ("stop", "forward", "backward"):
        counts[name] = sum(1 for c, _ in acted if c == name)
    return counts, acted


class FalseCommandsTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.TemporaryDirectory()
        cls.path = os.path.join(cls.dir.name, "phrases.txt")
        with open(cls.path, "wb") as f:
            f.write(fixture_bytes())

    @classmethod
    def tearDownClass(cls):
        cls.dir.cleanup()

    def test_counts_and_listing_under_each_rule(self):
        for column, extra in ((0, ["--match", "any"]), (1, ["--match", "whole"]),
                              (2, ["--match", "whole", "--call", "電車"])):
            with self.subTest(rule=" ".join(extra)):
                r = run(*extra, "--list", path=self.path)
                self.assertEqual(r.returncode, 0, r.stderr)
                counts, listed = parse(r.stdout)
                want_counts, want_listed = expected(column)
                self.assertEqual(counts, want_counts)
                self.assertEqual(listed, want_listed)

    def test_any_is_the_default_and_stdin_is_read(self):
        r = run(data=fixture_bytes())
        self.assertEqual(r.returncode, 0, r.stderr)
        counts, listed = parse(r.stdout)
        self.assertEqual(counts, expected(0)[0])
        self.assertEqual(listed, [])  # only with --list

    def test_bad_command_lines_and_files(self):
        # A missing list is refused rather than measured as some default.
        r = subprocess.run([TOOL, "--stop", "a", "--forward", "b"], input=b"",
                           capture_output=True, timeout=60)
        self.assertEqual(r.returncode, 2)
        self.assertIn(b"--backward", r.stderr)
        self.assertEqual(run("--match", "part", path=self.path).returncode, 2)
        self.assertEqual(run(path=os.path.join(self.dir.name, "absent.txt")).returncode, 1)


if __name__ == "__main__":
    unittest.main()
