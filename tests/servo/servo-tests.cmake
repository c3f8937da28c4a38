# Packets in every tree (and their fuzz target, native); the serial port
# module under Wine, on COM ports the test bed maps to pseudo-terminals.
ngauge_test(servo_packets ${CMAKE_CURRENT_LIST_DIR}/ServoPacketsTest.cpp LIBS ngauge_servo_packets)
# The wait for the servo's travel, on a table of distances.
ngauge_test(servo_travel ${CMAKE_CURRENT_LIST_DIR}/ServoTravelTest.cpp LIBS ngauge_servo_packets)
# The goal-position builder and the checksum against a reference computed
# from the packet layout.
ngauge_fuzzer(servo_packets ${CMAKE_CURRENT_LIST_DIR}/ServoPacketsFuzz.cpp
  LIBS ngauge_servo_packets)
if(WIN32)
  ngauge_test(serial_port ${CMAKE_CURRENT_LIST_DIR}/SerialPortTest.cpp LIBS ngauge_servo ngauge_servo_packets)
  # The system calls the serial module makes, in their order.
  ngauge_test(serial_calls ${CMAKE_CURRENT_LIST_DIR}/SerialCallsTest.cpp LIBS ngauge_servo ngauge_servo_packets)
  # The guard's side of the servo guard in this process, its program an
  # event and its port a pty.
  ngauge_test(servo_guard ${CMAKE_CURRENT_LIST_DIR}/ServoGuardTest.cpp
    LIBS ngauge_servo ngauge_guard_protocol ngauge_servo_packets)
endif()
# The servo guard's records and switch, in every tree.
ngauge_test(guard_protocol ${CMAKE_CURRENT_LIST_DIR}/GuardProtocolTest.cpp LIBS ngauge_guard_protocol)
