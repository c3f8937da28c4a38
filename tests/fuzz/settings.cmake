# Keyword lists: splitting a settings value and matching phrases against it.
ngauge_fuzzer(word_list WordListFuzz.cpp LIBS ngauge_core)
