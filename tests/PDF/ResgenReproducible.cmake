# Runs the resource generator twice and compares both outputs with each other
# and with the copy the build compiled.
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
foreach(run a b)
  execute_process(COMMAND "${RESGEN}" --data "${DATA}" --out "${WORK}/${run}.cpp"
                  RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "resource generator run ${run} failed: ${rc}")
  endif()
endforeach()
foreach(other "${WORK}/b.cpp" "${BUILT}")
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${WORK}/a.cpp" "${other}"
                  RESULT_VARIABLE diff)
  if(NOT diff EQUAL 0)
    message(FATAL_ERROR "generated data differ: ${WORK}/a.cpp and ${other}")
  endif()
endforeach()
file(REMOVE_RECURSE "${WORK}")
message(STATUS "resource generator output is reproducible")
