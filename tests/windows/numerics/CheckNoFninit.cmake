# cmake -DOBJDUMP=... -DDLL=... -P CheckNoFninit.cmake
# Fails when the DLL's code holds an fninit instruction (or cannot be read).
execute_process(COMMAND ${OBJDUMP} -d ${DLL} OUTPUT_VARIABLE code RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR code STREQUAL "")
  message(FATAL_ERROR "objdump -d ${DLL} failed (${rc})")
endif()
string(REGEX MATCHALL "[^\n]*\tfninit[^\n]*" found "${code}")
if(found)
  list(JOIN found "\n" found)
  message(FATAL_ERROR "${DLL} resets the x87 unit:\n${found}")
endif()
message(STATUS "${DLL}: no fninit")
