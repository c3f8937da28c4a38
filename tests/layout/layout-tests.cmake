# The walls between the modules (once, in the native tree).
if(NOT WIN32)
  # The sources against tests/layout/allowed_includes.txt (no build needed),
  # and that check itself on planted faults.
  add_test(NAME native.layout.includes
    COMMAND python3 ${CMAKE_CURRENT_LIST_DIR}/check_includes.py ${PROJECT_SOURCE_DIR})
  add_test(NAME native.layout.check
    COMMAND python3 ${CMAKE_CURRENT_LIST_DIR}/test_check_includes.py)
  set_tests_properties(native.layout.check PROPERTIES
    ENVIRONMENT PYTHONPATH=${CMAKE_CURRENT_LIST_DIR})
  # The compiler keeps the walls: a module's header is not found by a target
  # that does not link the module (walls_hold, which must fail to compile
  # naming the header), and is once it does (walls_open, the same file).
  add_library(ngauge_wall_probe OBJECT EXCLUDE_FROM_ALL ${CMAKE_CURRENT_LIST_DIR}/WallProbe.cpp)
  target_link_libraries(ngauge_wall_probe PRIVATE ngauge_servo_packets)
  add_library(ngauge_wall_probe_linked OBJECT EXCLUDE_FROM_ALL ${CMAKE_CURRENT_LIST_DIR}/WallProbe.cpp)
  target_link_libraries(ngauge_wall_probe_linked PRIVATE ngauge_servo_packets ngauge_word_match)
  add_test(NAME native.layout.walls_hold
    COMMAND ${CMAKE_COMMAND} --build ${CMAKE_BINARY_DIR} --target ngauge_wall_probe)
  set_tests_properties(native.layout.walls_hold PROPERTIES
    PASS_REGULAR_EXPRESSION "WallProbe.cpp:[0-9]+:[0-9]+: fatal error: '?control/WordMatch.h('? file not found|: No such file)")
  add_test(NAME native.layout.walls_open
    COMMAND ${CMAKE_COMMAND} --build ${CMAKE_BINARY_DIR} --target ngauge_wall_probe_linked)
  # Both build in the tree they test: one at a time.
  set_tests_properties(native.layout.walls_hold native.layout.walls_open PROPERTIES
    RESOURCE_LOCK native.layout.build)
endif()
# Every resource ID its own number within its kind.
if(NOT WIN32)
  add_test(NAME native.layout.resource_ids
    COMMAND python3 ${CMAKE_CURRENT_LIST_DIR}/check_resource_ids.py ${PROJECT_SOURCE_DIR}/res/resource.h)
  # The documents and file headers kept in step with the tree.
  add_test(NAME native.layout.architecture COMMAND python3 ${CMAKE_CURRENT_LIST_DIR}/check_architecture.py ${PROJECT_SOURCE_DIR} ${CMAKE_CTEST_COMMAND} ${CMAKE_BINARY_DIR}/..)
  add_test(NAME native.layout.file_headers COMMAND python3 ${CMAKE_CURRENT_LIST_DIR}/check_file_headers.py ${PROJECT_SOURCE_DIR})
endif()
