# Packet building: the goal-position builder and the checksum against a
# reference computed from the packet layout.
ngauge_fuzzer(servo_packets ServoPacketsFuzz.cpp LIBS ngauge_core)
