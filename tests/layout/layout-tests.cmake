# The folders' dependency rules, read from the sources themselves (once, in
# the native tree: the check needs no build).
if(NOT WIN32)
  add_test(NAME native.layout.includes
    COMMAND python3 ${CMAKE_CURRENT_LIST_DIR}/check_includes.py ${PROJECT_SOURCE_DIR})
endif()
# Every resource ID its own number within its kind.
if(NOT WIN32)
  add_test(NAME native.layout.resource_ids
    COMMAND python3 ${CMAKE_CURRENT_LIST_DIR}/check_resource_ids.py ${PROJECT_SOURCE_DIR}/res/resource.h)
endif()
