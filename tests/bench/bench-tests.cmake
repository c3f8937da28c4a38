# The false-command counter behind scripts/bench false-commands, native: its
# counts on a fixture of known outcomes.  The timing benchmarks have no
# tests; nothing passes or fails on their figures.
if(NOT WIN32)
  add_test(NAME native.false_commands
    COMMAND python3 ${CMAKE_CURRENT_LIST_DIR}/test_false_commands.py)
  set_tests_properties(native.false_commands PROPERTIES
    ENVIRONMENT NGAUGE_FALSE_COMMANDS=$<TARGET_FILE:ngauge-false-commands> TIMEOUT 120)
endif()
