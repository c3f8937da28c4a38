"""The run script's port choice: the COM port a dired.ini names, as
NGauge.exe reads it through GetPrivateProfileIntA and then keeps the low
16 bits of."""

import unittest

from winebed.dired import com_port


def sjis(text):
    return text.replace("\n", "\r\n").encode("cp932")


CASES = [
    # (what, file bytes or None, the port the program opens)
    ("no file", None, 1),
    ("no [COM] section", sjis("[WORD]\nSTOP=止\n"), 1),
    ("no COM_NO key", sjis("[COM]\nBAUD_RATE=9600\n"), 1),
    ("plain", sjis("[COM]\nCOM_NO=3\n"), 3),
    ("names without case, blanks around", sjis(" [com] \n com_no = 7 \n"), 7),
    ("empty value is the default", sjis("[COM]\nCOM_NO=\n"), 1),
    ("blank value is the default", sjis("[COM]\nCOM_NO=   \n"), 1),
    ("digits up to the first other character", sjis("[COM]\nCOM_NO=12abc\n"), 12),
    ("no digits at all", sjis("[COM]\nCOM_NO=abc\n"), 0),
    ("plus sign", sjis("[COM]\nCOM_NO=+5\n"), 5),
    ("minus sign: low 16 bits of the 32-bit value", sjis("[COM]\nCOM_NO=-1\n"), 0xFFFF),
    ("above 16 bits", sjis("[COM]\nCOM_NO=65539\n"), 3),
    ("32-bit wrap", sjis("[COM]\nCOM_NO=4294967298\n"), 2),
    ("hex prefix", sjis("[COM]\nCOM_NO=0x10\n"), 16),
    ("octal prefix", sjis("[COM]\nCOM_NO=0o17\n"), 15),
    ("binary prefix", sjis("[COM]\nCOM_NO=0b101\n"), 5),
    ("prefixes are lower case only", sjis("[COM]\nCOM_NO=0X10\n"), 0),
    ("hex up to the first other character", sjis("[COM]\nCOM_NO=0x1g\n"), 1),
    ("a prefix alone", sjis("[COM]\nCOM_NO=0x\n"), 0),
    ("a digit beyond the base", sjis("[COM]\nCOM_NO=0o9\n"), 0),
    ("sign and prefix", sjis("[COM]\nCOM_NO=-0x10\n"), 0xFFF0),
    ("blank after the sign", sjis("[COM]\nCOM_NO=- 5\n"), 0),
    ("blanks inside", sjis("[COM]\nCOM_NO=5 6\n"), 5),
    ("quoted", sjis("[COM]\nCOM_NO=\"4\"\n"), 4),
    ("first key wins", sjis("[COM]\nCOM_NO=4\nCOM_NO=5\n"), 4),
    ("first section only", sjis("[COM]\nBAUD_RATE=1\n[WORD]\n[COM]\nCOM_NO=6\n"), 1),
    ("key in another section", sjis("[WORD]\nCOM_NO=6\n[COM]\n"), 1),
    ("comment line", sjis("[COM]\n;COM_NO=6\nCOM_NO=2\n"), 2),
    ("Japanese around it", sjis("[WORD]\nSTOP=止,ストップ\n[COM]\nCOM_NO=8\n"), 8),
    ("bare LF lines", b"[COM]\nCOM_NO=9\n", 9),
    ("UTF-8 with BOM", b"\xef\xbb\xbf[COM]\r\nCOM_NO=10\r\n", 10),
    ("UTF-8 without BOM", "[WORD]\r\nSTOP=止\r\n[COM]\r\nCOM_NO=11\r\n".encode(), 11),
    ("UTF-16 LE", "\ufeff[COM]\r\nCOM_NO=12\r\n".encode("utf-16-le"), 12),
    ("UTF-16 BE", "\ufeff[COM]\r\nCOM_NO=13\r\n".encode("utf-16-be"), 13),
    ("long value cut where the program cuts it", sjis("[COM]\nCOM_NO=" + "0" * 28 + "14\n"), 1),
]


class RunPortTest(unittest.TestCase):
    def test_port_the_program_opens(self):
        for what, data, port in CASES:
            with self.subTest(what):
                self.assertEqual(com_port(data), port)


if __name__ == "__main__":
    unittest.main()
