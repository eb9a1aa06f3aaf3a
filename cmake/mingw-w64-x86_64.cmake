# Cross-building for 64-bit Windows with Debian's MinGW-w64 (g++-mingw-w64-x86-64-posix):
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
# The posix flavour of the compiler, for std::thread and the other threading parts of the C++
# library. The programs are run here under Wine (cmake/wine-run.sh); CMake runs every test program
# through it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(ZELBRIN_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${ZELBRIN_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZELBRIN_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${ZELBRIN_MINGW_PREFIX}-windres)
set(CMAKE_OBJDUMP ${ZELBRIN_MINGW_PREFIX}-objdump)

# Headers and libraries for Windows only from the MinGW tree (zlib from libz-mingw-w64-dev lives
# there); programs from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${ZELBRIN_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
