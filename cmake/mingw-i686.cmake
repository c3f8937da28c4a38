# Cross-build for 32-bit Windows (the win32 tree); see mingw.cmake.
set(NGAUGE_MINGW_ARCH i686)
include(${CMAKE_CURRENT_LIST_DIR}/mingw.cmake)
