# Checks what a built deliverable imports against the committed list of what
# the target Windows provides: every DLL!function of its import table must be
# an entry of LIST. Wine provides functions the target lacks whatever
# Windows version a prefix claims, so only this check stands between a new
# import and a file the target's loader refuses; a new entry goes into the
# list only with its evidence, knowingly.
#
#   cmake -DOBJDUMP=<objdump> -DFILE=<file.dll|file.exe> -DLIST=<imports.txt>
#         -P CheckImports.cmake
#
# LIST: one entry a line, `DLL!function  evidence`; `#` starts a comment
# line. DLL names compare without regard to case, as the loader's do.
cmake_minimum_required(VERSION 3.25)

foreach(var OBJDUMP FILE LIST)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "CheckImports: ${var} is not set")
  endif()
endforeach()

file(STRINGS "${LIST}" list_lines)
set(allowed "")
set(problems "")
foreach(line IN LISTS list_lines)
  if(line MATCHES "^[ \t]*(#|$)")
    continue()
  endif()
  if(NOT line MATCHES "^([^ \t!]+)!([^ \t]+)[ \t]+([^ \t].*)$")
    string(APPEND problems "  list entry without DLL!function and its evidence: ${line}\n")
    continue()
  endif()
  string(TOLOWER "${CMAKE_MATCH_1}" dll)
  list(APPEND allowed "${dll}!${CMAKE_MATCH_2}")
endforeach()

execute_process(COMMAND "${OBJDUMP}" -p "${FILE}"
                OUTPUT_VARIABLE dump ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "CheckImports: ${OBJDUMP} -p ${FILE} failed: ${err}")
endif()

# objdump lists each imported DLL as "DLL Name: x.dll", a heading line, then
# one "<vma> <hint> <name>" line per function up to a blank line; a function
# imported by ordinal shows "<none>" or an ordinal in place of a name.
string(REPLACE ";" "\\;" dump "${dump}")
string(REPLACE "\n" ";" lines "${dump}")
set(dll "")
set(imports "")
foreach(line IN LISTS lines)
  if(line MATCHES "DLL Name: (.+)$")
    string(STRIP "${CMAKE_MATCH_1}" dll)
    string(TOLOWER "${dll}" dll)
  elseif(dll AND line MATCHES "^[ \t]*[0-9a-fA-F]+[ \t]+([0-9]+)[ \t]+([^ \t]+)")
    list(APPEND imports "${dll}!${CMAKE_MATCH_2}")
  elseif(dll AND line MATCHES "^[ \t]*[0-9a-fA-F]+[ \t]+<none>")
    string(APPEND problems "  imports from ${dll} by ordinal: not checkable against the list\n")
  elseif(dll AND line MATCHES "^[ \t]*$")
    set(dll "")
  endif()
endforeach()
list(REMOVE_DUPLICATES imports)

get_filename_component(name "${FILE}" NAME)
get_filename_component(list_name "${LIST}" NAME)
foreach(entry IN LISTS imports)
  if(NOT entry IN_LIST allowed)
    string(APPEND problems "  ${entry} is not in ${list_name}\n")
  endif()
endforeach()
list(LENGTH imports count)
if(count EQUAL 0)
  string(APPEND problems "  no imports found: objdump's output was not understood\n")
endif()
if(problems)
  message(FATAL_ERROR "${name}: import check failed against ${LIST}\n${problems}"
          "An entry is added only with its evidence that the target system exports it.")
endif()
message(STATUS "${name}: ${count} imports, all in ${list_name}")
