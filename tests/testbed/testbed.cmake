# Support for the Windows tests (no tests of its own): the pty hub client,
# the small fixtures, the controller on a test window, and the stand-in
# recogniser with its test-side bed.

add_library(ngauge_testbed STATIC
  ${CMAKE_CURRENT_LIST_DIR}/PtyHub.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Fixtures.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FakeRecognizerBed.cpp)
# Its compiled pieces need only their own headers; ControllerTestDialog.h
# is header-only, for the tests that link the controller themselves.  The
# tests see the whole repository (ngauge_test), the test bed only itself.
target_link_libraries(ngauge_testbed PUBLIC ngauge_testbed_headers gtest PRIVATE ws2_32)

# The stand-in recogniser: Wine has none, so the tests bring their own, an
# in-process COM server that each test registers in the test prefix under
# the in-process recogniser's class ID and unregisters again
# (scripts/wine-run also removes any registration left behind before and
# after every program it runs).  It is test code only and never linked
# into NGauge.exe.
add_library(ngauge_fake_recognizer SHARED
  ${PROJECT_SOURCE_DIR}/tests/testbed/fake-recognizer/FakeServer.cpp
  ${PROJECT_SOURCE_DIR}/tests/testbed/fake-recognizer/FakeObjects.cpp
  ${PROJECT_SOURCE_DIR}/tests/testbed/fake-recognizer/FakeReport.cpp
  ${PROJECT_SOURCE_DIR}/tests/testbed/fake-recognizer/FakeWorker.cpp
  ${PROJECT_SOURCE_DIR}/tests/testbed/fake-recognizer/fakereco.def)
# fakereco.dll, beside the test executables that load it.
set_target_properties(ngauge_fake_recognizer PROPERTIES
  PREFIX "" OUTPUT_NAME fakereco
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
# The .def names the exports undecorated; in the 32-bit DLL the compiler's
# stdcall names carry an @n, which the linker matches up with them.  A
# 64-bit DLL has one calling convention and no decoration.
if(NOT NGAUGE_WIN64)
  target_link_options(ngauge_fake_recognizer PRIVATE -Wl,--enable-stdcall-fixup)
endif()
# On the speech module's stand-in bases (speech/NotImplRecognition.h,
# header-only): the headers, not the library.
target_link_libraries(ngauge_fake_recognizer PRIVATE ngauge_testbed_headers ngauge_speech_headers
                                                     ole32 uuid advapi32 user32)

# The test trees' programs report a failed assert on stderr and end, rather
# than wait behind the runtime's box (AssertsToStderr.cpp): NGauge.exe
# here, and the GUI program that shows it (tests/CMakeLists.txt).  Trees
# built with NDEBUG have no asserts to report and link nothing of it.
if(NGAUGE_ASSERTS)
  add_library(ngauge_asserts_to_stderr OBJECT ${CMAKE_CURRENT_LIST_DIR}/AssertsToStderr.cpp)
  target_link_libraries(NGauge PRIVATE ngauge_asserts_to_stderr)
  add_executable(ngauge_assert_fails_in_gui WIN32 ${CMAKE_CURRENT_LIST_DIR}/AssertFailsInGui.cpp)
  set_target_properties(ngauge_assert_fails_in_gui PROPERTIES
    OUTPUT_NAME ngauge-assert-fails-in-gui RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  target_link_libraries(ngauge_assert_fails_in_gui PRIVATE ngauge_asserts_to_stderr)
endif()
