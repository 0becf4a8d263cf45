# Toolchain of the w32x86 deliverables (zr80rend.dll, zr80ui.dll, zr80lm.dll,
# drvremove.exe): mingw-w64 for i686 with the -win32 thread model, which
# links no thread library and so imports nothing Windows 2000 lacks.
set(ZR80_MINGW_PREFIX i686-w64-mingw32)
set(ZR80_MINGW_PROCESSOR x86)
set(ZR80_MINGW_THREADS win32)
include(${CMAKE_CURRENT_LIST_DIR}/MingwToolchain.cmake)
