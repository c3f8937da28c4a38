# Keyword matching in every tree; the controller under Wine: command
# selection, its life (start-up, port switching, shut-down) and port faults,
# each on the test bed's controller window and pty COM ports.
ngauge_test(word_match ${CMAKE_CURRENT_LIST_DIR}/WordMatchTest.cpp
  LIBS ngauge_word_match ngauge_settings_core)
ngauge_test(voice_rules ${CMAKE_CURRENT_LIST_DIR}/VoiceRulesTest.cpp
  LIBS ngauge_word_match ngauge_settings_core)
ngauge_test(voice_status ${CMAKE_CURRENT_LIST_DIR}/VoiceStatusTest.cpp LIBS ngauge_voice_status)
# The settings dialog's decisions, in every tree.
ngauge_test(settings_form ${CMAKE_CURRENT_LIST_DIR}/SettingsFormTest.cpp
  LIBS ngauge_settings_form)
if(WIN32)
  ngauge_test(selection ${CMAKE_CURRENT_LIST_DIR}/SelectionTest.cpp LIBS ngauge_control)
  # The settings dialog's fields to and from dired.ini.
  ngauge_test(settings_editor ${CMAKE_CURRENT_LIST_DIR}/SettingsEditorTest.cpp LIBS ngauge_control)
  ngauge_test(lifecycle ${CMAKE_CURRENT_LIST_DIR}/LifecycleTest.cpp LIBS ngauge_control)
  add_dependencies(test_lifecycle ngauge_fake_recognizer)
  # Started in the Windows folder or System32: said once, nothing read or stored.
  ngauge_test(windows_folder ${CMAKE_CURRENT_LIST_DIR}/WindowsFolderTest.cpp LIBS ngauge_control)
  # Every ending stops the train first; the PC's sleep.
  ngauge_test(endings ${CMAKE_CURRENT_LIST_DIR}/EndingsTest.cpp LIBS ngauge_control)
  # The status line, the listening switch and the [VOICE] rules.
  ngauge_test(voice_control ${CMAKE_CURRENT_LIST_DIR}/VoiceControlTest.cpp LIBS ngauge_control)
  add_dependencies(test_voice_control ngauge_fake_recognizer)
  ngauge_test(fault_port ${CMAKE_CURRENT_LIST_DIR}/FaultPortTest.cpp LIBS ngauge_control psapi)
  # The port's status line, a lost port opened again, the torque off tried twice.
  ngauge_test(port_status ${CMAKE_CURRENT_LIST_DIR}/PortStatusTest.cpp LIBS ngauge_control)
  # Faults made on purpose, in a child process of the test program.
  ngauge_test(fault_guard ${CMAKE_CURRENT_LIST_DIR}/FaultGuardTest.cpp LIBS ngauge_ui)
  # The session's end inside a box of start-up.
  ngauge_test(startup_end ${CMAKE_CURRENT_LIST_DIR}/StartupEndTest.cpp LIBS ngauge_control)
  # ReloadSettings, as the settings dialog runs it after a save.
  ngauge_test(reload ${CMAKE_CURRENT_LIST_DIR}/ReloadTest.cpp LIBS ngauge_control)
endif()
