# Runs PROGRAM through WINE_RUN once per gtest filter in FILTERS (a list
# separated by "|"), one after the other, and fails if any run fails: the
# steps of one scenario that need separate processes, kept together so no
# other test of the prefix's spooler comes between them.
string(REPLACE "|" ";" FILTERS "${FILTERS}")
foreach(filter ${FILTERS})
  execute_process(COMMAND ${WINE_RUN} ${PROGRAM} --gtest_filter=${filter} RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${PROGRAM} --gtest_filter=${filter} failed (${result})")
  endif()
endforeach()
