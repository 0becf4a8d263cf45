# Build-time generators of the binary resources (gamma rows, colour tables,
# calibration maps). Each generator is one dependency-free C++ file that
# runs on the build machine; in the windows build the target compiler makes
# PE programs, so there the generator is compiled with the host's compiler.
#
# zr80_generate(<out-file> <generator-source> [args...])
#   Runs `<generator> [args...] <out-file>` whenever the source changes.
#   A relative <out-file> lies in the current binary directory. The output is
#   added to the target zr80_generated and to the global property
#   ZR80_GENERATED_OUTPUTS, on which resource compiles depend.
include_guard(GLOBAL)

if(NOT TARGET zr80_generated)
  add_custom_target(zr80_generated ALL)
endif()

if(CMAKE_CROSSCOMPILING)
  find_program(ZR80_HOST_CXX NAMES c++ g++ clang++ REQUIRED
               DOC "host C++ compiler for the resource generators")
endif()

function(zr80_generate out source)
  get_filename_component(source "${source}" ABSOLUTE)
  get_filename_component(name "${source}" NAME_WE)
  if(NOT IS_ABSOLUTE "${out}")
    set(out "${CMAKE_CURRENT_BINARY_DIR}/${out}")
  endif()

  set(tool zr80gen_${name})
  if(CMAKE_CROSSCOMPILING)
    set(program "${CMAKE_BINARY_DIR}/generators/${name}")
    get_property(made GLOBAL PROPERTY ZR80_GENERATOR_${name})
    if(NOT made)
      add_custom_command(
        OUTPUT "${program}"
        COMMAND ${CMAKE_COMMAND} -E make_directory "${CMAKE_BINARY_DIR}/generators"
        COMMAND "${ZR80_HOST_CXX}" -std=c++20 -O2 -Wall -Wextra -o "${program}" "${source}"
        DEPENDS "${source}"
        COMMENT "Compiling generator ${name} for the build machine"
        VERBATIM)
      add_custom_target(${tool} DEPENDS "${program}")
      set_property(GLOBAL PROPERTY ZR80_GENERATOR_${name} TRUE)
    endif()
  else()
    if(NOT TARGET ${tool})
      add_executable(${tool} "${source}")
      set_target_properties(${tool} PROPERTIES OUTPUT_NAME ${name}
                            RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/generators")
    endif()
    set(program $<TARGET_FILE:${tool}>)
  endif()
  set(depends ${tool} "${source}")
  if(CMAKE_CROSSCOMPILING)
    list(APPEND depends "${program}") # a custom target alone orders, it does not trigger
  endif()

  get_filename_component(out_name "${out}" NAME)
  add_custom_command(
    OUTPUT "${out}"
    COMMAND "${program}" ${ARGN} "${out}"
    DEPENDS ${depends}
    COMMENT "Generating ${out_name}"
    VERBATIM)
  string(MAKE_C_IDENTIFIER "${out}" stamp)
  add_custom_target(zr80gen_out_${stamp} DEPENDS "${out}")
  add_dependencies(zr80_generated zr80gen_out_${stamp})
  set_property(GLOBAL APPEND PROPERTY ZR80_GENERATED_OUTPUTS "${out}")
endfunction()
