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

# The run script (scripts/run.py): the port it chooses from dired.ini, and
# the script itself with the real program under Wine.
if(NOT WIN32)
  add_test(NAME native.run_port COMMAND python3 ${CMAKE_CURRENT_LIST_DIR}/test_run_port.py)
  set_tests_properties(native.run_port PROPERTIES ENVIRONMENT
    "PYTHONPATH=${PROJECT_SOURCE_DIR}/tools:${PROJECT_SOURCE_DIR}/scripts;NGAUGE_SETTINGS_READ=$<TARGET_FILE:ngauge-settings-read>")
  # The settings reader on the table of reading cases the program's own
  # reader is held to, and what it builds from the values.
  add_test(NAME native.settings_read COMMAND python3
    ${CMAKE_CURRENT_LIST_DIR}/test_settings_read.py ${PROJECT_SOURCE_DIR}/tests/settings/profile-cases.txt)
  set_tests_properties(native.settings_read PROPERTIES ENVIRONMENT
    "PYTHONPATH=${PROJECT_SOURCE_DIR}/tools;NGAUGE_SETTINGS_READ=$<TARGET_FILE:ngauge-settings-read>")
  # The reader the tests and scripts take the program's IDs and texts from.
  add_test(NAME native.resources COMMAND python3 ${CMAKE_CURRENT_LIST_DIR}/test_resources.py)
  set_tests_properties(native.resources PROPERTIES
    ENVIRONMENT PYTHONPATH=${PROJECT_SOURCE_DIR}/tools)
elseif(NOT NGAUGE_WIN64)
  # scripts/run runs the win32 tree's program.
  ngauge_program_test(run_script ${CMAKE_CURRENT_LIST_DIR}/test_run_script.py)
  # --exe with a 64-bit program runs it in the win64 tree's prefix, which
  # this test then holds as that tree's tests do.
  get_filename_component(ngauge_prefix64 ${CMAKE_BINARY_DIR}/../wine-prefix64 ABSOLUTE)
  set_property(TEST win32.run_script APPEND PROPERTY ENVIRONMENT
    NGAUGE_BUILD_WIN32=${CMAKE_BINARY_DIR} NGAUGE_WINEPREFIX64=${ngauge_prefix64})
  set_property(TEST win32.run_script APPEND PROPERTY RESOURCE_LOCK win64.wineprefix)
  set_property(TEST win32.run_script APPEND PROPERTY FIXTURES_REQUIRED win64.winebed)
endif()
if(WIN32)
  add_dependencies(ngauge-boxes NGauge ngauge_fake_recognizer)
endif()
