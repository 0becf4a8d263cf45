# Toolchain of the windows build (preset windows): the w32x86 driver is
# 32-bit, so everything is cross-compiled with mingw-w64 for i686. This tree
# builds the test programs with the -posix compilers (GoogleTest needs
# std::mutex); the four deliverables come from a tree of their own inside it,
# built with mingw-i686-win32.cmake (cmake/ZR80Deliverables.cmake).
#
#   cmake -S . -B build-win -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake
set(ZR80_MINGW_PREFIX i686-w64-mingw32)
set(ZR80_MINGW_PROCESSOR x86)
set(ZR80_MINGW_THREADS posix)
set(ZR80_DELIVERABLES_TOOLCHAIN ${CMAKE_CURRENT_LIST_DIR}/mingw-i686-win32.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/MingwToolchain.cmake)
