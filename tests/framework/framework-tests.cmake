# The application and dialog layer under Wine, on the program's own
# templates and strings.
if(WIN32)
  ngauge_test(framework ${CMAKE_CURRENT_LIST_DIR}/FrameworkTest.cpp
    LIBS ngauge_framework ngauge_res)
endif()
