# Packs the staged release folder into its zip, the same bytes for every
# build of one commit:
#   -DROOT=<dir> -DNAME=<folder> -DARCHIVE=<file.zip> -DSOURCE=<repo>
# Every entry gets the time of the commit (git's committer time; else
# SOURCE_DATE_EPOCH; else 1980-01-01, the earliest a zip can say) and mode
# 0644, the files go in sorted by name, and zip -X leaves out the Unix extra
# fields (owner, access and change times), which differ from one build
# folder to the next.
foreach(var ROOT NAME ARCHIVE SOURCE)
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

set(epoch "")
find_program(GIT git)
if(GIT)
  execute_process(COMMAND ${GIT} -C ${SOURCE} log -1 --format=%ct
                  OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE rc ERROR_QUIET)
  if(NOT rc EQUAL 0)
    set(epoch "")
  endif()
endif()
if(NOT epoch MATCHES "^[0-9]+$")
  set(epoch "$ENV{SOURCE_DATE_EPOCH}")
endif()
if(NOT epoch MATCHES "^[0-9]+$")
  set(epoch 315532800)
endif()

file(GLOB files RELATIVE ${ROOT} ${ROOT}/${NAME}/*)
list(SORT files)
foreach(file IN LISTS files)
  execute_process(COMMAND ${CHMOD} 0644 ${ROOT}/${file} COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND ${TOUCH} -d @${epoch} ${ROOT}/${file} COMMAND_ERROR_IS_FATAL ANY)
endforeach()
file(REMOVE ${ARCHIVE})
# Zip times are local times: TZ=UTC makes them the same on every machine.
execute_process(COMMAND ${CMAKE_COMMAND} -E env TZ=UTC ${ZIP} -X -D -q -9 ${ARCHIVE} ${files}
                WORKING_DIRECTORY ${ROOT} COMMAND_ERROR_IS_FATAL ANY)
