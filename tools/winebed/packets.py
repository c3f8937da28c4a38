"""What the servo should receive, built here independently of the program
(servo/ServoPackets.cpp builds them there): a check on the wire that does
not share the code it checks.

A short packet is FA AF, the servo's ID (1), flags 0, the address, the
length of one value, the count 1, the value, and the XOR of every byte
from the ID on.
"""

TORQUE_ON = bytes.fromhex("FA AF 01 00 24 01 01 01 24")
TORQUE_OFF = bytes.fromhex("FA AF 01 00 24 01 01 00 25")


def position_packet(degrees):
    """The goal-position packet for an angle: the position in tenths of a
    degree, little-endian, at address 0x1E."""
    value = (degrees * 10) & 0xFFFF
    body = bytes([0xFA, 0xAF, 0x01, 0x00, 0x1E, 0x02, 0x01, value & 0xFF, value >> 8])
    checksum = 0
    for b in body[2:]:
        checksum ^= b
    return body + bytes([checksum])


def spaced_hex(packet):
    """A packet as the simulator's JSON lines show it: "FA AF 01 ..."."""
    return packet.hex(" ").upper()
