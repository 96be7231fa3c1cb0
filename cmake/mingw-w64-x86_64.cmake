# Cross-build for 64-bit Windows with MinGW-w64 (POSIX threads), tests run under wine.
# KORVEL_WIN_DEPS (cache or environment) names the prefix scripts/windows-deps.sh filled.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(_triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${_triple}-windres)

if(NOT KORVEL_WIN_DEPS AND DEFINED ENV{KORVEL_WIN_DEPS})
    set(KORVEL_WIN_DEPS "$ENV{KORVEL_WIN_DEPS}")
endif()
set(KORVEL_WIN_DEPS "${KORVEL_WIN_DEPS}" CACHE PATH "prefix of the Windows dependencies")
# try_compile projects see the prefix too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KORVEL_WIN_DEPS)

set(CMAKE_FIND_ROOT_PATH /usr/${_triple} ${KORVEL_WIN_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config reads only the cross prefix, never the machine's own .pc files.
set(ENV{PKG_CONFIG_LIBDIR} "${KORVEL_WIN_DEPS}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

# Fully static programs: no MinGW runtime DLLs to place beside each test under wine.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

find_program(KORVEL_WINE NAMES wine wine64 PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(KORVEL_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${KORVEL_WINE})
endif()
