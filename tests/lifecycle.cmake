if(WIN32)
  ngauge_test(lifecycle win32/LifecycleTest.cpp win32/FakeRecognizerBed.cpp LIBS ngauge_win)
  add_dependencies(test_lifecycle ngauge_fake_recognizer)
  # Faults made on purpose, in a child process of the test program.
  ngauge_test(fault_guard control/FaultGuardTest.cpp LIBS ngauge_win)
endif()
