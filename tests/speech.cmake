# Dictation under Wine.  Wine has no recogniser, so the tests bring their
# own: the stand-in in tests/fake-recognizer, an in-process COM server that
# each test registers in the test prefix under the in-process recogniser's
# class ID and unregisters again (scripts/wine-run also removes any
# registration left behind before and after every program it runs).  It is
# test code only and never linked into NGauge.exe.
if(WIN32)
  add_library(ngauge_fake_recognizer SHARED
    fake-recognizer/FakeServer.cpp
    fake-recognizer/FakeObjects.cpp
    fake-recognizer/FakeReport.cpp
    fake-recognizer/fakereco.def)
  # fakereco.dll, beside the test executables that load it.
  set_target_properties(ngauge_fake_recognizer PROPERTIES
    PREFIX "" OUTPUT_NAME fakereco
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  target_link_options(ngauge_fake_recognizer PRIVATE -Wl,--enable-stdcall-fixup)
  target_link_libraries(ngauge_fake_recognizer PRIVATE ole32 uuid advapi32 user32)

  ngauge_test(speech win32/SpeechTest.cpp win32/FakeRecognizerBed.cpp LIBS ngauge_win)
  add_dependencies(test_speech ngauge_fake_recognizer)
endif()
