if(WIN32)
  ngauge_test(lifecycle win32/LifecycleTest.cpp win32/FakeRecognizerBed.cpp LIBS ngauge_win)
  add_dependencies(test_lifecycle ngauge_fake_recognizer)
endif()
