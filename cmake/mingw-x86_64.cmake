# Cross-build for 64-bit Windows (the win64 tree); see mingw.cmake.
set(NGAUGE_MINGW_ARCH x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw.cmake)
