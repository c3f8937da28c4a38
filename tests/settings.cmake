# Keyword lists: splitting in both trees; dired.ini through the profile
# functions under Wine.
ngauge_test(word_list common/WordListTest.cpp LIBS ngauge_core)
if(WIN32)
  ngauge_test(settings win32/SettingsTest.cpp LIBS ngauge_win)
endif()
# Settings files in UTF-8 and UTF-16: telling the encoding, and the
# program's own reader, in both trees.
ngauge_test(text_encoding settings/TextEncodingTest.cpp LIBS ngauge_core)
ngauge_test(profile_read settings/ProfileReadTest.cpp LIBS ngauge_core)
if(WIN32)
  ngauge_test(settings_encodings settings/SettingsEncodingTest.cpp LIBS ngauge_win)
endif()
