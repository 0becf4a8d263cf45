# Builds def-probe twice: complete, it must link; without the definition of
# one name of its .def, the link must fail and name it.
#   cmake -DSOURCE=<def-probe> -DBINARY=<folder> -DCMAKE_DIR=<repo>/cmake -P CheckDefProbe.cmake
foreach(complete ON OFF)
  set(dir ${BINARY}/${complete})
  file(REMOVE_RECURSE ${dir})
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${dir} -G Ninja
                          -DZR80_CMAKE_DIR=${CMAKE_DIR} -DPROBE_COMPLETE=${complete}
                  RESULT_VARIABLE configured OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT configured EQUAL 0)
    message(FATAL_ERROR "def-probe (complete=${complete}) did not configure:\n${out}")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${dir}
                  RESULT_VARIABLE built OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(complete AND NOT built EQUAL 0)
    message(FATAL_ERROR "the complete def-probe did not link:\n${out}")
  elseif(NOT complete)
    if(built EQUAL 0)
      message(FATAL_ERROR "def-probe linked although MissingExport of its .def is not defined")
    elseif(NOT out MATCHES "MissingExport")
      message(FATAL_ERROR "def-probe failed, but not for MissingExport:\n${out}")
    endif()
  endif()
endforeach()
message(STATUS "a .def name without a definition fails the link")
