# Keyword matching in both trees; command selection under Wine, with a test
# window for the radio buttons and a pty for the port.
ngauge_test(word_match common/WordMatchTest.cpp LIBS ngauge_core)
if(WIN32)
  ngauge_test(selection win32/SelectionTest.cpp LIBS ngauge_win)
endif()
