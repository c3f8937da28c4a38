#!/usr/bin/env python3
"""Writes res/NGauge.ico, the program's icon: the front of a train on its
track, as a 32 x 32 and a 16 x 16 image of 16 colours.

The pictures are drawn below as text, one character a pixel, so that the
icon can be changed in a text editor; the output is the same byte for byte
on every run.  Run it from anywhere: python3 res/make_icon.py
"""

import os
import struct

# The 16 colours of the standard Windows palette, by index.
PALETTE = [
    (0x00, 0x00, 0x00), (0x80, 0x00, 0x00), (0x00, 0x80, 0x00), (0x80, 0x80, 0x00),
    (0x00, 0x00, 0x80), (0x80, 0x00, 0x80), (0x00, 0x80, 0x80), (0xC0, 0xC0, 0xC0),
    (0x80, 0x80, 0x80), (0xFF, 0x00, 0x00), (0x00, 0xFF, 0x00), (0xFF, 0xFF, 0x00),
    (0x00, 0x00, 0xFF), (0xFF, 0x00, 0xFF), (0x00, 0xFF, 0xFF), (0xFF, 0xFF, 0xFF),
]

# Character -> palette index; "." is transparent.
INK = {
    "k": 0,   # black: outline, wheels
    "r": 1,   # dark red: sleeper
    "g": 2,   # dark green: lower stripe
    "n": 4,   # navy: window frame
    "S": 7,   # silver: body
    "d": 8,   # grey: skirt, rails
    "G": 10,  # green: upper stripe
    "y": 11,  # yellow: head lights
    "c": 14,  # cyan: window
    "w": 15,  # white: glint on the window
}

BIG = [
    "..........kkkkkkkkkkkk..........",
    "........kkSSSSSSSSSSSSkk........",
    ".......kSSSSSSSSSSSSSSSSk.......",
    "......kSSSSSSSSSSSSSSSSSSk......",
    "......kSnnnnnnnnnnnnnnnnSk......",
    "......kSnccccccccccccccnSk......",
    "......kSnccccccccccccccnSk......",
    "......kSnccccccccccccccnSk......",
    "......kSnwcccccccccccccnSk......",
    "......kSnnnnnnnnnnnnnnnnSk......",
    "......kSSSSSSSSSSSSSSSSSSk......",
    "......kGGGGGGGGGGGGGGGGGGk......",
    "......kggggggggggggggggggk......",
    "......kSSSSSSSSSSSSSSSSSSk......",
    "......kSyySSSSSSSSSSSSyySk......",
    "......kSyySSSSdddSSSSSyySk......",
    "......kSSSSSSSdkdSSSSSSSSk......",
    "......kSSSSSSSSSSSSSSSSSSk......",
    "......kddddddddddddddddddk......",
    ".......kddddddddddddddddk.......",
    "........kkkkkkkkkkkkkkkk........",
    ".........kk..........kk.........",
    "........dddd........dddd........",
    "....rrrrrrrrrrrrrrrrrrrrrrrr....",
    "....rrrrrrrrrrrrrrrrrrrrrrrr....",
]

SMALL = [
    ".....kkkkkk.....",
    "...kkSSSSSSkk...",
    "..kSnnnnnnnnSk..",
    "..kSnccccccnSk..",
    "..kSnwcccccnSk..",
    "..kSnnnnnnnnSk..",
    "..kGGGGGGGGGGk..",
    "..kggggggggggk..",
    "..kSySSSSSSySk..",
    "..kddddddddddk..",
    "...kkkkkkkkkk...",
    "....kk....kk....",
    "...dddd..dddd...",
    ".rrrrrrrrrrrrrr.",
]


def centre(rows, size):
    """Pads the picture with transparent rows to size x size, centred."""
    assert all(len(r) == size for r in rows), "every row must be %d wide" % size
    top = (size - len(rows)) // 2
    blank = "." * size
    return [blank] * top + rows + [blank] * (size - len(rows) - top)


def image(rows):
    """One icon image: BITMAPINFOHEADER, palette, 4-bit colour bitmap and
    1-bit transparency mask, both stored bottom row first."""
    size = len(rows)
    xor_stride = (size * 4 // 8 + 3) & ~3
    and_stride = ((size + 7) // 8 + 3) & ~3
    xor = bytearray()
    mask = bytearray()
    for row in reversed(rows):
        line = bytearray(xor_stride)
        bits = bytearray(and_stride)
        for x, ch in enumerate(row):
            index = 0 if ch == "." else INK[ch]
            line[x // 2] |= index << (4 if x % 2 == 0 else 0)
            if ch == ".":
                bits[x // 8] |= 0x80 >> (x % 8)
        xor += line
        mask += bits
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 4, 0, len(xor) + len(mask),
                         0, 0, 0, 0)
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for (r, g, b) in PALETTE)
    return header + palette + bytes(xor) + bytes(mask)


def icon(pictures):
    images = [image(p) for p in pictures]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for p, data in zip(pictures, images):
        out += struct.pack("<BBBBHHII", len(p), len(p), 16, 0, 1, 4, len(data), offset)
        offset += len(data)
    return out + b"".join(images)


def main():
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "NGauge.ico")
    with open(path, "wb") as f:
        f.write(icon([centre(BIG, 32), centre(SMALL, 16)]))


if __name__ == "__main__":
    main()
