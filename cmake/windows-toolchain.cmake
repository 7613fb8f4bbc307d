# Cross-building for 64-bit Windows with Debian's mingw-w64 (posix thread
# model) against the Qt and GoogleTest that scripts/windows-toolchain.sh
# builds. KESTROVA_WIN_PREFIX: the prefix that script prints.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

# The environment's wins, so a rebuilt prefix replaces the one cached.
if(DEFINED ENV{KESTROVA_WIN_PREFIX})
  set(KESTROVA_WIN_PREFIX "$ENV{KESTROVA_WIN_PREFIX}" CACHE PATH "The cross-built Qt and GoogleTest" FORCE)
endif()
if(NOT KESTROVA_WIN_PREFIX)
  message(FATAL_ERROR "KESTROVA_WIN_PREFIX: give the prefix scripts/windows-toolchain.sh prints")
endif()
# try_compile projects see the same prefix.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KESTROVA_WIN_PREFIX)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 "${KESTROVA_WIN_PREFIX}")
set(CMAKE_PREFIX_PATH "${KESTROVA_WIN_PREFIX}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# moc, uic and rcc come from the host's Qt of the same version.
set(QT_HOST_PATH /usr)
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake)

# Tests found by running them, under Wine.
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
