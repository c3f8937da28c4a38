# Faults and bad input.  Setting COM_NO in place, in both trees; under Wine
# the same through the platform's reader, port faults and recogniser faults
# at controller level, and the real NGauge.exe on a corpus of malformed
# settings files.
ngauge_test(fault_profile_edit faults/ProfileEditTest.cpp LIBS ngauge_core)
if(WIN32)
  ngauge_test(fault_settings win32/FaultSettingsTest.cpp LIBS ngauge_win)
  ngauge_test(fault_port win32/FaultPortTest.cpp LIBS ngauge_win psapi)
  # Through the stand-in recogniser of tests/speech.cmake.
  if(TARGET ngauge_fake_recognizer)
    ngauge_test(fault_speech win32/FaultSpeechTest.cpp win32/FakeRecognizerBed.cpp LIBS ngauge_win)
    add_dependencies(test_fault_speech ngauge_fake_recognizer)
  endif()

  # The real program on every file of faults/settings/ (and the large ones
  # faults/big_settings.py makes), through the system tests' harness
  # (tests/system/systest.py and its probe, defined in system.cmake).  One
  # test for the whole corpus, so that one Wine server serves it.
  # And the recogniser faults once through the whole program.
  if(TARGET ngauge_probe)
    foreach(group settings_corpus speech_faults)
      add_test(NAME win32.faults.${group}
        COMMAND python3 ${CMAKE_CURRENT_SOURCE_DIR}/faults/test_${group}.py)
      set_tests_properties(win32.faults.${group} PROPERTIES
        FIXTURES_REQUIRED winebed RESOURCE_LOCK wineprefix TIMEOUT 600
        ENVIRONMENT "${NGAUGE_SYSTEM_ENV}")
    endforeach()
  endif()
endif()
