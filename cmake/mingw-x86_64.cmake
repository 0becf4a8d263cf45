# Toolchain of the x64 windows build (preset windows64): the same package for
# 64-bit Windows, cross-compiled with mingw-w64 for x86_64. As in the i686
# build, this tree builds the test programs with the -posix compilers and
# the four deliverables in a tree of their own with mingw-x86_64-win32.cmake.
set(ZR80_MINGW_PREFIX x86_64-w64-mingw32)
set(ZR80_MINGW_PROCESSOR AMD64)
set(ZR80_MINGW_THREADS posix)
set(ZR80_DELIVERABLES_TOOLCHAIN ${CMAKE_CURRENT_LIST_DIR}/mingw-x86_64-win32.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/MingwToolchain.cmake)
