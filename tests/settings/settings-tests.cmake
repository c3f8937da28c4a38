# Keyword lists and setting COM_NO in place, in every tree (and fuzzed,
# native); dired.ini through the platform's profile functions under Wine;
# and the real program on a corpus of malformed settings files.
ngauge_test(word_list ${CMAKE_CURRENT_LIST_DIR}/WordListTest.cpp LIBS ngauge_settings_core)
ngauge_test(fault_profile_edit ${CMAKE_CURRENT_LIST_DIR}/ProfileEditTest.cpp
  LIBS ngauge_settings_core)
# Splitting a settings value and matching phrases against it.
ngauge_fuzzer(word_list ${CMAKE_CURRENT_LIST_DIR}/WordListFuzz.cpp
  LIBS ngauge_settings_core ngauge_word_match)
# Setting COM_NO in place in the bytes of any settings file.
ngauge_fuzzer(profile_edit ${CMAKE_CURRENT_LIST_DIR}/ProfileEditFuzz.cpp
  LIBS ngauge_settings_core RUNS 50000)
# Settings files in UTF-8 and UTF-16: telling the encoding, and the
# program's own reader, in every tree.
ngauge_test(text_encoding ${CMAKE_CURRENT_LIST_DIR}/TextEncodingTest.cpp LIBS ngauge_settings_core)
# The text unit's marks, surrogates and character lengths, in every tree.
ngauge_test(text_unit ${CMAKE_CURRENT_LIST_DIR}/TextUnitTest.cpp LIBS ngauge_settings_core)
ngauge_test(profile_read ${CMAKE_CURRENT_LIST_DIR}/ProfileReadTest.cpp LIBS ngauge_settings_core)
# The table of every key read and its default, in every tree.
ngauge_test(setting_keys ${CMAKE_CURRENT_LIST_DIR}/SettingKeysTest.cpp LIBS ngauge_settings_core)
# One reading of the file answering every key, in every tree.
ngauge_test(settings_snapshot ${CMAKE_CURRENT_LIST_DIR}/SettingsSnapshotTest.cpp
  LIBS ngauge_settings_core)
if(WIN32)
  ngauge_test(settings ${CMAKE_CURRENT_LIST_DIR}/SettingsTest.cpp LIBS ngauge_settings)
  ngauge_test(settings_encodings ${CMAKE_CURRENT_LIST_DIR}/SettingsEncodingTest.cpp
    LIBS ngauge_settings)
  ngauge_test(fault_settings ${CMAKE_CURRENT_LIST_DIR}/FaultSettingsTest.cpp LIBS ngauge_settings)
  # The settings file as a file: read-only, held, links, attributes, the
  # temporary files, two savers at once.
  ngauge_test(settings_file ${CMAKE_CURRENT_LIST_DIR}/SettingsFileTest.cpp LIBS ngauge_settings)
  # The Windows folder, where settings are neither read nor stored.
  ngauge_test(settings_folder ${CMAKE_CURRENT_LIST_DIR}/SettingsFolderTest.cpp LIBS ngauge_settings)
  # The real program on every file of corpus/ (and the large ones
  # big_settings.py makes): one test for the whole corpus, so that one Wine
  # server serves it.
  ngauge_program_test(faults.settings_corpus ${CMAKE_CURRENT_LIST_DIR}/test_settings_corpus.py
    TIMEOUT 600)
  # dired.ini in each encoding people save it in, through the whole program.
  ngauge_program_test(system.settings_encodings
    ${CMAKE_CURRENT_LIST_DIR}/test_settings_encodings.py)
endif()
# The table of reading cases (profile-cases.txt), shared with the settings
# reader's test: the program's own reader on it, natively.
if(NOT WIN32)
  ngauge_test(profile_cases ${CMAKE_CURRENT_LIST_DIR}/ProfileCasesTest.cpp LIBS ngauge_settings_core)
  target_compile_definitions(test_profile_cases PRIVATE
    NGAUGE_PROFILE_CASES="${CMAKE_CURRENT_LIST_DIR}/profile-cases.txt")
endif()
