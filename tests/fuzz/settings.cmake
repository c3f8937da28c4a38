# Keyword lists: splitting a settings value and matching phrases against it.
ngauge_fuzzer(word_list WordListFuzz.cpp LIBS ngauge_core)
# Setting COM_NO in place in the bytes of any settings file.
ngauge_fuzzer(profile_edit ProfileEditFuzz.cpp LIBS ngauge_core RUNS 50000)
