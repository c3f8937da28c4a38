#!/usr/bin/env python3
"""The large malformed dired.ini files, made when the tests run rather than
kept in the repository: a 1 MB line, 10,000 keywords, a file of several
megabytes with the [COM] section at its very end.

  big_settings.py DIR    writes them into DIR, to look at

Every file is Shift_JIS with CR LF line ends, as Notepad writes it, and
stores COM_NO 5 and a STOP angle of 15 somewhere the program must find.
"""

import os
import sys

CRLF = "\r\n"


def _sj(text):
    return text.replace("\n", CRLF).encode("cp932")


TAIL = _sj("[COM]\nCOM_NO=5\nBAUD_RATE=115200\n\n[CONTROL]\nSTOP=15\nFORWARD=90\nBACKWARD=-90\n")


def long_line():
    # 524,288 of あ (82 A0): one value line of 1 MB; only its first 511
    # bytes can ever become keywords.
    return _sj("[WORD]\nSTOP=") + "あ".encode("cp932") * (1 << 19) + _sj("\n\n") + TAIL


def ten_thousand_words():
    # 10,000 keywords per command, ASCII and Japanese.
    stop = ",".join("w%05d" % i for i in range(10000))
    forward = ",".join("前進%d" % i for i in range(10000))
    return _sj("[WORD]\nSTOP=%s\nFORWARD=%s\n\n" % (stop, forward)) + TAIL


def very_large():
    # About 6 MB: 60,000 sections before the one that matters.
    parts = [_sj("; many sections\n")]
    for i in range(60000):
        parts.append(_sj("[S%d]\nKEY%d=%s\n\n" % (i, i, "x" * 70)))
    parts.append(TAIL)
    return b"".join(parts)


FILES = {
    "long_line_1mb.ini": long_line,
    "ten_thousand_words.ini": ten_thousand_words,
    "very_large.ini": very_large,
}


def main(args):
    if len(args) != 1:
        print(__doc__, file=sys.stderr)
        return 2
    os.makedirs(args[0], exist_ok=True)
    for name, make in FILES.items():
        with open(os.path.join(args[0], name), "wb") as f:
            f.write(make())
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
