if(WIN32)
  ngauge_test(lifecycle win32/LifecycleTest.cpp LIBS ngauge_win)
endif()
