# Speech under Wine: our SAPI helpers on their own, and dictation through
# the controller's speech members with the stand-in recogniser
# (tests/testbed/testbed.cmake), its faults included; then the recogniser
# faults once through the whole program.
if(WIN32)
  ngauge_test(speech_helpers ${CMAKE_CURRENT_LIST_DIR}/SpeechHelpersTest.cpp LIBS ngauge_speech ngauge_ansi_text)
  ngauge_test(speech ${CMAKE_CURRENT_LIST_DIR}/DictationTest.cpp LIBS ngauge_control)
  add_dependencies(test_speech ngauge_fake_recognizer)
  ngauge_test(fault_speech ${CMAKE_CURRENT_LIST_DIR}/FaultSpeechTest.cpp LIBS ngauge_control)
  add_dependencies(test_fault_speech ngauge_fake_recognizer)
  ngauge_program_test(faults.speech_faults ${CMAKE_CURRENT_LIST_DIR}/test_speech_faults.py
    TIMEOUT 600)
endif()
