# Toolchain of the windows build: the w32x86 driver is 32-bit, so everything
# is cross-compiled with mingw-w64 for i686. The -posix thread model is the
# one whose libstdc++ has std::mutex and std::thread, which GoogleTest needs.
#
#   cmake -S . -B build-win -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)

set(ZR80_MINGW_PREFIX i686-w64-mingw32)
find_program(CMAKE_C_COMPILER ${ZR80_MINGW_PREFIX}-gcc-posix REQUIRED)
find_program(CMAKE_CXX_COMPILER ${ZR80_MINGW_PREFIX}-g++-posix REQUIRED)
find_program(CMAKE_RC_COMPILER ${ZR80_MINGW_PREFIX}-windres REQUIRED)
find_program(CMAKE_OBJDUMP ${ZR80_MINGW_PREFIX}-objdump REQUIRED)

# Search headers and libraries only in the cross environment; programs
# (windres, objdump, the generators run at build time) come from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${ZR80_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Nothing of the compiler's runtime may be needed beside our files on a
# Windows machine (or under Wine): programs are linked fully static, and the
# DLLs carry libgcc, libstdc++ and winpthread inside them. The exports of the
# DLLs come from their .def files alone; --enable-stdcall-fixup lets a .def
# name the undecorated DDI name (DrvEnableDriver) for the stdcall symbol
# (_DrvEnableDriver@12) without a warning per export, and --kill-at keeps
# the decorated aliases out of the export table.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT
    "-static -static-libgcc -static-libstdc++ -Wl,--enable-stdcall-fixup -Wl,--kill-at")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${CMAKE_SHARED_LINKER_FLAGS_INIT}")

# Test programs run under Wine, prepared by our own script.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run)
