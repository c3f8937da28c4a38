# The real NGauge.exe under Wine and Xvfb: one CTest test per group of
# tests/system/test_*.py, driven with xdotool and watched from inside Wine
# by ngauge-probe.exe.  They need the native tree's servo simulator, which
# scripts/build builds first.
if(WIN32)
  # The probe and its hook DLL, beside the other test executables.
  add_executable(ngauge_probe system/probe.cpp)
  set_target_properties(ngauge_probe PROPERTIES OUTPUT_NAME ngauge-probe
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  target_link_libraries(ngauge_probe PRIVATE user32)

  add_library(ngauge_probe_hook SHARED system/probehook.cpp)
  # An undecorated export, so that the probe finds ProbeHookProc by name.
  set_target_properties(ngauge_probe_hook PROPERTIES PREFIX "" OUTPUT_NAME ngauge-probe-hook
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  target_link_options(ngauge_probe_hook PRIVATE -Wl,--kill-at)
  target_link_libraries(ngauge_probe_hook PRIVATE user32)
  add_dependencies(ngauge_probe ngauge_probe_hook NGauge)
  # The stand-in recogniser for the speech cases (tests/speech.cmake).
  set(NGAUGE_SYSTEM_RECOGNIZER ${CMAKE_CURRENT_BINARY_DIR}/fakereco.dll)
  if(TARGET ngauge_fake_recognizer)
    add_dependencies(ngauge_probe ngauge_fake_recognizer)
    set(NGAUGE_SYSTEM_RECOGNIZER $<TARGET_FILE:ngauge_fake_recognizer>)
  endif()

  set(NGAUGE_SYSTEM_ENV
    ${NGAUGE_WINE_ENV}
    NGAUGE_EXE=$<TARGET_FILE:NGauge>
    NGAUGE_PROBE=$<TARGET_FILE:ngauge_probe>
    NGAUGE_SERVO_SIM=${CMAKE_BINARY_DIR}/../native/ngauge-servo-sim
    NGAUGE_FAKE_RECOGNIZER_DLL=${NGAUGE_SYSTEM_RECOGNIZER}
    NGAUGE_SYSTEM_OUT=${CMAKE_CURRENT_BINARY_DIR}/system)

  foreach(group start commands ports about exit sent session placement)
    add_test(NAME win32.system.${group}
      COMMAND python3 ${CMAKE_CURRENT_SOURCE_DIR}/system/test_${group}.py)
    set_tests_properties(win32.system.${group} PROPERTIES
      FIXTURES_REQUIRED winebed RESOURCE_LOCK wineprefix TIMEOUT 300
      ENVIRONMENT "${NGAUGE_SYSTEM_ENV}")
  endforeach()
endif()
