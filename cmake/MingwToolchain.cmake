# The body of the mingw-w64 toolchain files. The one naming it sets
#   ZR80_MINGW_PREFIX   i686-w64-mingw32
#   ZR80_MINGW_THREADS  win32 (the deliverables) or posix (the test programs)
#   ZR80_MINGW_PROCESSOR x86
# and, for a test toolchain, ZR80_DELIVERABLES_TOOLCHAIN: the file the
# deliverables of that tree are built with.
#
# Why two thread models: the posix compilers' libstdc++ has std::mutex and
# std::thread, which GoogleTest needs, and links a static winpthreads that
# imports functions Windows 2000 and XP do not have (GetTickCount64,
# AddVectoredExceptionHandler), so the loader of the systems the package is
# for would refuse every file built with them. The win32 compilers link no
# thread library; the DLLs and drvremove start no threads and need none.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${ZR80_MINGW_PROCESSOR})

find_program(CMAKE_C_COMPILER ${ZR80_MINGW_PREFIX}-gcc-${ZR80_MINGW_THREADS} REQUIRED)
find_program(CMAKE_CXX_COMPILER ${ZR80_MINGW_PREFIX}-g++-${ZR80_MINGW_THREADS} REQUIRED)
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
# DLLs carry libgcc and libstdc++ (and, in the test tree, winpthread) inside
# them. The exports of the DLLs come from their .def files alone;
# --enable-stdcall-fixup lets a .def name the undecorated DDI name
# (DrvEnableDriver) for the stdcall symbol (_DrvEnableDriver@12) without a
# warning per export, and --kill-at keeps the decorated aliases out of the
# export table. --no-insert-timestamp leaves the time stamps of the PE
# header and the export table 0, so that two builds of one commit give the
# same bytes.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -Wl,--no-insert-timestamp")
set(CMAKE_SHARED_LINKER_FLAGS_INIT
    "-static -static-libgcc -static-libstdc++ -Wl,--enable-stdcall-fixup -Wl,--kill-at -Wl,--no-insert-timestamp")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${CMAKE_SHARED_LINKER_FLAGS_INIT}")

# Test programs run under Wine, prepared by our own script.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run)
