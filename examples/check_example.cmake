# Regenerates an example with the simulator and fails unless the data file,
# the map file and the genotype table match the shipped ones byte for byte.
set(data ${WORK_DIR}/regenerated.txt)
set(map ${WORK_DIR}/regenerated.map)
set(geno ${WORK_DIR}/regenerated.csv)
file(REMOVE ${data} ${map} ${geno})
execute_process(COMMAND ${SIMULATE} ${OPTIONS} -o ${data} -p ${map} -g ${geno}
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "simulator failed (${rc}): ${SIMULATE} ${OPTIONS}")
endif()
foreach(pair "${data};${EXPECTED_DATA}" "${map};${EXPECTED_MAP}" "${geno};${EXPECTED_GENO}")
  list(GET pair 0 made)
  list(GET pair 1 shipped)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${made} ${shipped}
                  RESULT_VARIABLE differs)
  if(differs)
    message(FATAL_ERROR "${made} differs from the shipped ${shipped}")
  endif()
endforeach()
