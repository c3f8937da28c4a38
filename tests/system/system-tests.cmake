# The real NGauge.exe under Wine and Xvfb: one CTest test per group of
# tests/system/test_*.py, driven with xdotool and watched from inside Wine
# by ngauge-probe.exe.  They need the native tree's servo simulator, which
# scripts/build builds first.  The settings and speech fault groups use the
# same harness (ngauge_program_test in tests/CMakeLists.txt).
if(WIN32)
  # The probe and its hook DLL, beside the other test executables.
  add_executable(ngauge_probe ${CMAKE_CURRENT_LIST_DIR}/probe.cpp)
  set_target_properties(ngauge_probe PROPERTIES OUTPUT_NAME ngauge-probe
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  target_link_libraries(ngauge_probe PRIVATE ngauge_headers_root user32)

  add_library(ngauge_probe_hook SHARED ${CMAKE_CURRENT_LIST_DIR}/probehook.cpp)
  # An undecorated export, so that the probe finds ProbeHookProc by name.
  set_target_properties(ngauge_probe_hook PROPERTIES PREFIX "" OUTPUT_NAME ngauge-probe-hook
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  target_link_options(ngauge_probe_hook PRIVATE -Wl,--kill-at)
  target_link_libraries(ngauge_probe_hook PRIVATE user32)
  # A program that holds a file for itself alone, as another program would.
  add_executable(ngauge_holder ${CMAKE_CURRENT_LIST_DIR}/holder.cpp)
  set_target_properties(ngauge_holder PROPERTIES OUTPUT_NAME ngauge-holder
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  target_link_options(ngauge_holder PRIVATE -municode)
  # A stand-in for a virus scanner or an indexer: holds each fresh file of
  # the settings writer for itself alone for a while.
  add_executable(ngauge_indexer ${CMAKE_CURRENT_LIST_DIR}/indexer.cpp)
  set_target_properties(ngauge_indexer PROPERTIES OUTPUT_NAME ngauge-indexer
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  target_link_options(ngauge_indexer PRIVATE -municode)
  # The stand-in recogniser for the speech cases.
  add_dependencies(ngauge_probe ngauge_probe_hook ngauge_holder ngauge_indexer NGauge ngauge_fake_recognizer)

  # The main paths (start-up, buttons and voice, port change, the settings
  # dialog, the ways out, the session's end, the keyboard, the Windows
  # folder and the servo guard, whose handles are pointer-sized) run in the
  # win64 tree too.
  foreach(group start commands ports exit session settings voice guard keyboard windows_folder)
    ngauge_program_test(system.${group} ${CMAKE_CURRENT_LIST_DIR}/test_${group}.py WIN64)
  endforeach()
  foreach(group about sent placement settings_file port_status)
    ngauge_program_test(system.${group} ${CMAKE_CURRENT_LIST_DIR}/test_${group}.py)
  endforeach()
endif()
