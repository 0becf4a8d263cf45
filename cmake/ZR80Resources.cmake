# Resources and exports of our DLLs, one source for both builds.
#
# zr80_target_resources(<target> <file.rc> [INCLUDE_DIRS dir...] [DEFINES def...]
#                       [DEPENDS file...])
#   Compiles <file.rc> with windres into the target's resources.
#   windows build: the .rc is a source of the target (windres -> COFF).
#   hosted build: windres writes a .res, whose bytes are embedded in the shared
#   object between the exported symbols zr80_resources_begin and
#   zr80_resources_end; the platform's loader indexes them at LoadLibraryW.
#   INCLUDE_DIRS are searched for #include and for files the .rc names
#   (generated tables); the folder of the .rc and ${ZR80_GENERATED_DIR} always
#   are. DEPENDS lists further files whose change recompiles the .rc; every
#   file the generators write (global property ZR80_GENERATED_OUTPUTS) is one.
#   Hosted, the target's property ZR80_RES_FILE names the compiled .res.
#
# zr80_target_exports(<target> <file.def>)
#   Exports exactly the names of the .def file's EXPORTS section.
#   windows build: the .def file is linked, with our _fpreset (which leaves
#   the host threads' floating-point state alone). hosted build: a linker version
#   script made from it hides every other symbol, as a DLL would, and the
#   shared object is named <target>.dll.

# RC has to be enabled in each directory that compiles .rc files.
if(ZR80_WINDOWS)
  enable_language(RC)
endif()
include_guard(GLOBAL)
include("${CMAKE_CURRENT_LIST_DIR}/DefExports.cmake")

if(NOT ZR80_WINDOWS)
  find_program(ZR80_WINDRES NAMES i686-w64-mingw32-windres REQUIRED
               DOC "windres of binutils-mingw-w64-i686")
  # windres preprocesses with the cross compiler: only it finds <windows.h>
  # and defines the Windows target's macros. Without it windres falls back to
  # the host's gcc and the build stops on a missing header; asked for here,
  # configuring names what is missing instead.
  find_program(ZR80_RC_PREPROCESSOR NAMES i686-w64-mingw32-gcc REQUIRED
               DOC "the C compiler of gcc-mingw-w64-i686-posix, windres' preprocessor")
endif()

function(zr80_target_resources target rc)
  cmake_parse_arguments(R "" "" "INCLUDE_DIRS;DEFINES;DEPENDS" ${ARGN})
  get_filename_component(rc "${rc}" ABSOLUTE)
  get_filename_component(rc_dir "${rc}" DIRECTORY)
  get_filename_component(rc_name "${rc}" NAME_WE)
  set(dirs "${rc_dir}" ${R_INCLUDE_DIRS})
  if(ZR80_GENERATED_DIR)
    list(APPEND dirs "${ZR80_GENERATED_DIR}")
  endif()
  get_property(generated GLOBAL PROPERTY ZR80_GENERATED_OUTPUTS)
  set(depends ${R_DEPENDS} ${generated})
  if(TARGET zr80_generated)
    add_dependencies(${target} zr80_generated)
  endif()

  if(ZR80_WINDOWS)
    target_sources(${target} PRIVATE "${rc}")
    set_property(SOURCE "${rc}" APPEND PROPERTY INCLUDE_DIRECTORIES ${dirs})
    set_property(SOURCE "${rc}" APPEND PROPERTY COMPILE_DEFINITIONS ${R_DEFINES})
    set_property(SOURCE "${rc}" APPEND PROPERTY OBJECT_DEPENDS ${depends})
    return()
  endif()

  set(out_dir "${CMAKE_CURRENT_BINARY_DIR}/${target}_resources")
  set(res "${out_dir}/${rc_name}.res")
  set(embed "${out_dir}/${rc_name}_res.c")
  set(flags)
  foreach(dir IN LISTS dirs)
    list(APPEND flags "-I${dir}")
  endforeach()
  foreach(def IN LISTS R_DEFINES)
    list(APPEND flags "-D${def}")
  endforeach()
  add_custom_command(
    OUTPUT "${res}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${out_dir}"
    COMMAND "${ZR80_WINDRES}" -J rc -O res ${flags}
            --preprocessor=${ZR80_RC_PREPROCESSOR} --preprocessor-arg=-E
            --preprocessor-arg=-xc --preprocessor-arg=-DRC_INVOKED
            --preprocessor-arg=-MMD --preprocessor-arg=-MF --preprocessor-arg=${res}.d
            --preprocessor-arg=-MT --preprocessor-arg=${res}
            -i "${rc}" -o "${res}"
    MAIN_DEPENDENCY "${rc}"
    DEPENDS ${depends}
    DEPFILE "${res}.d"
    COMMENT "Compiling resources ${rc_name}.rc"
    VERBATIM)
  # The bytes go in with .incbin, so a large table costs nothing to compile.
  file(WRITE "${embed}.in"
    "/* Generated: the compiled resources of ${target}. */\n"
    "__asm__(\".section .rodata.zr80_resources,\\\"a\\\"\\n\"\n"
    "        \".balign 16\\n\"\n"
    "        \".globl zr80_resources_begin\\n\"\n"
    "        \".type zr80_resources_begin, @object\\n\"\n"
    "        \"zr80_resources_begin:\\n\"\n"
    "        \".incbin \\\"${res}\\\"\\n\"\n"
    "        \".globl zr80_resources_end\\n\"\n"
    "        \".type zr80_resources_end, @object\\n\"\n"
    "        \"zr80_resources_end:\\n\"\n"
    "        \".byte 0\\n\"\n"
    "        \".previous\\n\");\n")
  configure_file("${embed}.in" "${embed}" COPYONLY)
  target_sources(${target} PRIVATE "${embed}")
  set_source_files_properties("${embed}" PROPERTIES OBJECT_DEPENDS "${res}")
  # Tests that feed damaged copies of the compiled bytes to the loader read it.
  set_target_properties(${target} PROPERTIES ZR80_RES_FILE "${res}")
endfunction()

function(zr80_target_exports target def)
  get_filename_component(def "${def}" ABSOLUTE)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${def}")
  if(ZR80_WINDOWS)
    # Every DLL of the package comes through here: each also takes our
    # _fpreset, which leaves the host threads' floating-point state alone.
    target_sources(${target} PRIVATE "${def}"
                   "${PROJECT_SOURCE_DIR}/platform/windows/KeepThreadFloatingPoint.cpp")
    return()
  endif()
  read_def_exports("${def}" names)
  set(body "")
  foreach(name IN LISTS names)
    string(APPEND body "${name}; ")
  endforeach()
  set(script "${CMAKE_CURRENT_BINARY_DIR}/${target}.version")
  file(WRITE "${script}.in"
       "{\n  global: ${body} zr80_resources_begin; zr80_resources_end;\n  local: *;\n};\n")
  configure_file("${script}.in" "${script}" COPYONLY)
  # --no-undefined-version: a name of the .def that nothing defines fails
  # the link, as it does in the windows build, instead of quietly leaving a
  # hosted DLL without that export.
  target_link_options(${target} PRIVATE "-Wl,--version-script=${script}"
                      "-Wl,--no-undefined-version")
  # Clang leaves the sanitizer runtimes to the program, so the fuzzing build's
  # DLLs have undefined symbols until a fuzzer loads them.
  if(NOT ZR80_FUZZ)
    target_link_options(${target} PRIVATE "-Wl,--no-undefined")
  endif()
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${script}")
  set_target_properties(${target} PROPERTIES PREFIX "" SUFFIX ".dll"
                        LIBRARY_OUTPUT_DIRECTORY "${ZR80_MODULE_DIR}")
endfunction()
