# The application and dialog layer, and the program's resources, under Wine.
if(WIN32)
  ngauge_test(framework win32/FrameworkTest.cpp LIBS ngauge_win)

  # Reads the resources of the NGauge.exe that ships, not of its own
  # module.  Wine reaches the Linux path through drive Z:.
  ngauge_test(resources win32/ResourcesTest.cpp LIBS version)
  target_compile_definitions(test_resources PRIVATE NGAUGE_EXE_PATH="Z:$<TARGET_FILE:NGauge>")
  add_dependencies(test_resources NGauge)
endif()

# The main dialog with the real controller, on pty COM ports.
if(WIN32)
  ngauge_test(main_dialog win32/MainDialogTest.cpp win32/FakeRecognizerBed.cpp LIBS ngauge_win)
  add_dependencies(test_main_dialog ngauge_fake_recognizer)
endif()
