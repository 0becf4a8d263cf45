# The deliverables of the windows build in a tree of their own.
#
# One CMake tree has one C++ compiler, and the two thread models cannot share
# one: the test programs need the -posix compilers, the deliverables the
# -win32 ones (cmake/MingwToolchain.cmake says why). So the windows tree
# (the test programs, the export and import checks, the release) builds
# zr80rend.dll, zr80ui.dll, zr80lm.dll and drvremove.exe in
# <build>/deliverables, from the same sources with ZR80_DELIVERABLES_ONLY and
# the toolchain ZR80_DELIVERABLES_TOOLCHAIN, and knows them as imported
# targets of the same names: $<TARGET_FILE:zr80ui> is the deliverable, and
# every test and check reaches the files that ship.
#
# What the test programs link of the driver (zr80common_ui, zr80rend_core,
# zr80uninstall) is compiled a second time in this tree with the -posix
# compiler: objects of the two thread models are not mixed in one program.
include_guard(GLOBAL)
include(ExternalProject)

if(NOT ZR80_DELIVERABLES_TOOLCHAIN)
  message(FATAL_ERROR "the toolchain file names no ZR80_DELIVERABLES_TOOLCHAIN")
endif()

set(ZR80_DELIVERABLES_DIR ${CMAKE_BINARY_DIR}/deliverables)
# The inner build's parallel jobs; ./zr80 gives its ZR80_JOBS.
set(ZR80_DELIVERABLES_JOBS 4 CACHE STRING "parallel jobs of the deliverables' build")

set(zr80_deliverables
    zr80rend SHARED render/zr80rend.dll
    zr80ui SHARED ui/zr80ui.dll
    zr80lm SHARED monitor/zr80lm.dll
    drvremove EXECUTABLE uninstall/drvremove.exe)
set(byproducts)
foreach(i RANGE 2 11 3)
  list(GET zr80_deliverables ${i} file)
  list(APPEND byproducts ${ZR80_DELIVERABLES_DIR}/${file})
endforeach()

ExternalProject_Add(zr80_deliverables
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${ZR80_DELIVERABLES_DIR}
  CMAKE_GENERATOR ${CMAKE_GENERATOR}
  CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${ZR80_DELIVERABLES_TOOLCHAIN}
             -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}
             -DZR80_DELIVERABLES_ONLY=ON
  BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> -j ${ZR80_DELIVERABLES_JOBS}
  # Ninja of the inner tree decides what is out of date.
  BUILD_ALWAYS ON
  INSTALL_COMMAND ""
  BUILD_BYPRODUCTS ${byproducts})

foreach(i RANGE 0 9 3)
  math(EXPR k "${i} + 1")
  math(EXPR f "${i} + 2")
  list(GET zr80_deliverables ${i} name)
  list(GET zr80_deliverables ${k} kind)
  list(GET zr80_deliverables ${f} file)
  if(kind STREQUAL "EXECUTABLE")
    add_executable(${name} IMPORTED GLOBAL)
  else()
    add_library(${name} SHARED IMPORTED GLOBAL)
  endif()
  set_target_properties(${name} PROPERTIES IMPORTED_LOCATION ${ZR80_DELIVERABLES_DIR}/${file})
  add_dependencies(${name} zr80_deliverables)
endforeach()
