# The resources of the NGauge.exe that ships, not of the test's own module.
# Wine reaches the Linux path through drive Z:.
if(WIN32)
  ngauge_test(resources ${CMAKE_CURRENT_LIST_DIR}/ResourcesTest.cpp LIBS version)
  target_compile_definitions(test_resources PRIVATE NGAUGE_EXE_PATH="Z:$<TARGET_FILE:NGauge>")
  add_dependencies(test_resources NGauge)
endif()
