# Toolchain of the x64 deliverables: mingw-w64 for x86_64 with the -win32
# thread model, which links no thread library.
set(ZR80_MINGW_PREFIX x86_64-w64-mingw32)
set(ZR80_MINGW_PROCESSOR AMD64)
set(ZR80_MINGW_THREADS win32)
include(${CMAKE_CURRENT_LIST_DIR}/MingwToolchain.cmake)
