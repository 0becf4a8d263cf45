# Packs the staged release folder into its zip, the same bytes for every
# build of one commit:
#   -DROOT=<dir> -DNAME=<folder> -DARCHIVE=<file.zip>
# Every entry gets one fixed time, 1980-01-01 00:00 UTC (the earliest a zip
# can say), and mode 0644, the files go in sorted by name, and zip -X leaves
# out the Unix extra fields (owner, access and change times), which differ
# from one build folder to the next. A fixed time rather than the commit's:
# nothing would rebuild an archive whose files did not change when only the
# commit did, and the archive would then say another time than a fresh build.
foreach(var ROOT NAME ARCHIVE)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "Pack: ${var} is not set")
  endif()
endforeach()
find_program(ZIP zip)
find_program(TOUCH touch)
find_program(CHMOD chmod)
if(NOT ZIP)
  message(FATAL_ERROR "Pack: no zip program (Debian package zip)")
endif()

set(epoch 315532800)

file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE ${ROOT} ${ROOT}/${NAME}/*)
list(SORT files)
foreach(file IN LISTS files)
  execute_process(COMMAND ${CHMOD} 0644 ${ROOT}/${file} COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND ${TOUCH} -d @${epoch} ${ROOT}/${file} COMMAND_ERROR_IS_FATAL ANY)
endforeach()
file(REMOVE ${ARCHIVE})
# Zip times are local times: TZ=UTC makes them the same on every machine.
execute_process(COMMAND ${CMAKE_COMMAND} -E env TZ=UTC ${ZIP} -X -D -q -9 ${ARCHIVE} ${files}
                WORKING_DIRECTORY ${ROOT} COMMAND_ERROR_IS_FATAL ANY)
