# Checks the export table of a built DLL: it must export exactly the names
# given, undecorated (GDI and the spooler find our entry points by their
# plain names; a stdcall decoration such as DrvEnableDriver@12 would leave
# the driver unloadable). It also checks that the DLL needs none of the
# compiler's runtime DLLs, which a Windows machine does not have.
#
#   cmake -DOBJDUMP=<objdump> -DDLL=<file.dll>
#         (-DEXPECTED=<name,name,...> | -DDEF_FILE=<file.def>) -P CheckExports.cmake
cmake_minimum_required(VERSION 3.25)

foreach(var OBJDUMP DLL)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "CheckExports: ${var} is not set")
  endif()
endforeach()

include("${CMAKE_CURRENT_LIST_DIR}/DefExports.cmake")

if(DEFINED DEF_FILE)
  read_def_exports("${DEF_FILE}" EXPECTED)
else()
  string(REPLACE "," ";" EXPECTED "${EXPECTED}")
endif()
if(NOT EXPECTED)
  message(FATAL_ERROR "CheckExports: no expected exports (EXPECTED or DEF_FILE)")
endif()

execute_process(COMMAND "${OBJDUMP}" -p "${DLL}"
                OUTPUT_VARIABLE dump ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "CheckExports: ${OBJDUMP} -p ${DLL} failed: ${err}")
endif()

# objdump lists the export names under "[Ordinal/Name Pointer] Table" as
# "[   n] Name", up to the next blank line; imports as "DLL Name: x.dll".
string(REPLACE ";" "\\;" dump "${dump}")
string(REPLACE "\n" ";" lines "${dump}")
set(exported "")
set(imported "")
set(in_names FALSE)
foreach(line IN LISTS lines)
  if(line MATCHES "Ordinal/Name Pointer\\] Table")
    set(in_names TRUE)
  elseif(in_names AND line MATCHES "^[ \t]*\\[ *[0-9]+\\] +(.+)$")
    string(STRIP "${CMAKE_MATCH_1}" name)
    list(APPEND exported "${name}")
  elseif(in_names)
    set(in_names FALSE)
  endif()
  if(line MATCHES "DLL Name: (.+)$")
    string(STRIP "${CMAKE_MATCH_1}" dll)
    list(APPEND imported "${dll}")
  endif()
endforeach()

set(problems "")
foreach(name IN LISTS exported)
  if(name MATCHES "@")
    string(APPEND problems "  decorated export: ${name}\n")
  elseif(NOT name IN_LIST EXPECTED)
    string(APPEND problems "  unexpected export: ${name}\n")
  endif()
endforeach()
foreach(name IN LISTS EXPECTED)
  if(NOT name IN_LIST exported)
    string(APPEND problems "  missing export: ${name}\n")
  endif()
endforeach()
foreach(dll IN LISTS imported)
  string(TOLOWER "${dll}" lower)
  if(lower MATCHES "^lib(gcc|stdc|winpthread)")
    string(APPEND problems "  needs the compiler's runtime: ${dll}\n")
  endif()
endforeach()

list(LENGTH exported count)
get_filename_component(dll_name "${DLL}" NAME)
if(problems)
  message(FATAL_ERROR "${dll_name}: export check failed\n${problems}exports: ${exported}")
endif()
message(STATUS "${dll_name}: ${count} exports, all expected and undecorated; imports: ${imported}")
