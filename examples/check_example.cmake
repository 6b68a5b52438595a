# Regenerates an example with the simulator and fails unless the data file
# and the map file match the shipped ones byte for byte.
set(data ${WORK_DIR}/regenerated.txt)
set(map ${WORK_DIR}/regenerated.map)
file(REMOVE ${data} ${map})
execute_process(COMMAND ${SIMULATE} ${OPTIONS} -o ${data} -p ${map}
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "simulator failed (${rc}): ${SIMULATE} ${OPTIONS}")
endif()
foreach(pair "${data};${EXPECTED_DATA}" "${map};${EXPECTED_MAP}")
  list(GET pair 0 made)
  list(GET pair 1 shipped)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${made} ${shipped}
                  RESULT_VARIABLE differs)
  if(differs)
    message(FATAL_ERROR "${made} differs from the shipped ${shipped}")
  endif()
endforeach()
