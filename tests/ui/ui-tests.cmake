# The main dialog with the real controller, on pty COM ports.
if(WIN32)
  ngauge_test(main_dialog ${CMAKE_CURRENT_LIST_DIR}/MainDialogTest.cpp LIBS ngauge_ui)
  add_dependencies(test_main_dialog ngauge_fake_recognizer)
endif()
