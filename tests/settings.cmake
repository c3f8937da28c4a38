# Keyword lists: splitting in both trees; dired.ini through the profile
# functions under Wine.
ngauge_test(word_list common/WordListTest.cpp LIBS ngauge_core)
if(WIN32)
  ngauge_test(settings win32/SettingsTest.cpp LIBS ngauge_win)
endif()
