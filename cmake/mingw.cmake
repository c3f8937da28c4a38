# Cross-build for Windows with MinGW-w64, for the processor the including
# toolchain file names in NGAUGE_MINGW_ARCH (i686 or x86_64).
#
# The -posix compilers are used because GoogleTest needs std::mutex, which
# the win32 thread model of Debian's default MinGW compilers lacks.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${NGAUGE_MINGW_ARCH})

set(ngauge_mingw ${NGAUGE_MINGW_ARCH}-w64-mingw32)
set(CMAKE_C_COMPILER ${ngauge_mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ngauge_mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${ngauge_mingw}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${ngauge_mingw})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

# Everything links statically so NGauge.exe runs on a bare Windows.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# CTest runs every Windows executable through Wine.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run)
