# The servo simulator, a native tool: its decoder (and its fuzz target) and
# the built program itself, run as scripts and the GUI tests run it.
if(NOT WIN32)
  ngauge_test(servo_decoder ${CMAKE_CURRENT_LIST_DIR}/ServoDecoderTest.cpp
    LIBS ngauge_servo_decoder)
  ngauge_test(servo_sim ${CMAKE_CURRENT_LIST_DIR}/ServoSimTest.cpp)
  target_compile_definitions(test_servo_sim PRIVATE
    NGAUGE_SERVO_SIM="$<TARGET_FILE:ngauge-servo-sim>")
  add_dependencies(test_servo_sim ngauge-servo-sim)
  # Any bytes, in any pieces.  Its inputs run to 4 KB, so the smoke run is
  # kept shorter than the default.
  ngauge_fuzzer(servo_decoder ${CMAKE_CURRENT_LIST_DIR}/ServoDecoderFuzz.cpp
    LIBS ngauge_servo_decoder RUNS 100000)
endif()
