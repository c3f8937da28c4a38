# The folders' dependency rules, read from the sources themselves (once, in
# the native tree: the check needs no build).
if(NOT WIN32)
  add_test(NAME native.layout.includes
    COMMAND python3 ${CMAKE_CURRENT_LIST_DIR}/check_includes.py ${PROJECT_SOURCE_DIR})
  add_test(NAME native.layout.architecture COMMAND python3 ${CMAKE_CURRENT_LIST_DIR}/check_architecture.py ${PROJECT_SOURCE_DIR} ${CMAKE_CTEST_COMMAND} ${CMAKE_BINARY_DIR}/..)
  add_test(NAME native.layout.file_headers COMMAND python3 ${CMAKE_CURRENT_LIST_DIR}/check_file_headers.py ${PROJECT_SOURCE_DIR})
endif()
