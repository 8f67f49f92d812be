# cmake -DPACK=<folder> -DZIP=<archive> -P pack.cmake: packs the files of the folder, by their
# plain names, into the zip archive.
file(GLOB names RELATIVE ${PACK} ${PACK}/*)
list(SORT names)
file(REMOVE ${ZIP})
execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${ZIP} --format=zip -- ${names}
                WORKING_DIRECTORY ${PACK} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cannot pack ${PACK} into ${ZIP}")
endif()
