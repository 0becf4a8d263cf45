# Packs the staged release twice, with the staged files' times moved in
# between as another build folder's would be, and expects both archives to
# have the bytes of the one the release target made.
#   -DROOT=<release dir> -DNAME=<folder> -DARCHIVE=<the release zip>
#   -DPACK=<Pack.cmake> -DWORK=<scratch dir>
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(packs "")
foreach(round 1 2)
  file(GLOB_RECURSE files LIST_DIRECTORIES false ${ROOT}/${NAME}/*)
  foreach(file IN LISTS files)
    file(TOUCH ${file})
  endforeach()
  set(out ${WORK}/round-${round}.zip)
  execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${ROOT} -DNAME=${NAME} -DARCHIVE=${out}
                          -P ${PACK} COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${ARCHIVE} ${out} RESULT_VARIABLE differ)
  if(differ)
    message(FATAL_ERROR "packing the staged release again (round ${round}) gave other bytes than ${ARCHIVE}")
  endif()
  # A second apart, so that a time taken from the clock would show.
  execute_process(COMMAND ${CMAKE_COMMAND} -E sleep 1.1)
endforeach()
file(REMOVE_RECURSE ${WORK})
message(STATUS "${NAME}: packed twice, the release archive's bytes both times")
