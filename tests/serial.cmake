# The serial module runs only on Windows: its tests drive COM ports that the
# test bed maps to Linux pseudo-terminals.  The servo simulator is a native
# tool: its decoder and the program itself are tested in the native tree.
if(WIN32)
  ngauge_test(serial_port win32/SerialPortTest.cpp LIBS ngauge_win)
  ngauge_test(serial_calls servo/SerialCallsTest.cpp LIBS ngauge_win)
else()
  ngauge_test(servo_decoder native/ServoDecoderTest.cpp LIBS ngauge_servo_decoder)
  # Runs the built program itself, as scripts and the GUI tests do.
  ngauge_test(servo_sim native/ServoSimTest.cpp)
  target_compile_definitions(test_servo_sim PRIVATE
    NGAUGE_SERVO_SIM="$<TARGET_FILE:ngauge-servo-sim>")
  add_dependencies(test_servo_sim ngauge-servo-sim)
endif()
