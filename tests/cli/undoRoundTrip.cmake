# Training folders A and B and then removing B must write the same
# dictionary, binary and CSV, as training A alone; with learned=1 the
# learned model trained beside it too.
file(REMOVE_RECURSE ${workDir})
file(MAKE_DIRECTORY ${workDir})
string(REPLACE "|" ";" trainA "${trainA}")
string(REPLACE "|" ";" trainAB "${trainAB}")
set(kinds bin csv)
foreach(run A AB)
  set(engine "")
  set(export "")
  if(learned)
    set(engine --engine learned)
    set(export --export ${run}.model)
    set(kinds bin csv model)
  endif()
  execute_process(COMMAND ${program} ${engine} ${train${run}} --write ${run}.bin
                          --csvwrite ${run}.csv ${export}
                  WORKING_DIRECTORY ${workDir} RESULT_VARIABLE rc
                  ERROR_VARIABLE err)
  if(NOT rc EQUAL 0 OR NOT err STREQUAL "")
    message(FATAL_ERROR "run ${run}: status ${rc}, ${err}")
  endif()
endforeach()
foreach(kind ${kinds})
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files
                          ${workDir}/A.${kind} ${workDir}/AB.${kind}
                  RESULT_VARIABLE differs)
  if(differs)
    message(FATAL_ERROR "A.${kind} and AB.${kind} differ")
  endif()
endforeach()
