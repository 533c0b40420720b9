# Regenerates the analytic model and the predefined voice block in a
# temporary folder and compares them with the committed files.
file(REMOVE_RECURSE ${OUT_DIR})
execute_process(COMMAND ${MAKE_MODEL} --out-dir ${OUT_DIR} RESULT_VARIABLE result OUTPUT_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "make_model failed (${result}):\n${output}")
endif()
foreach(file models/analytic.model voices/predefined.bin)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUT_DIR}/${file} ${RESOURCES}/${file}
                  RESULT_VARIABLE differs)
  if(NOT differs EQUAL 0)
    message(FATAL_ERROR "resources/${file} is not what make_model writes: run make_model and commit the result")
  endif()
endforeach()
file(REMOVE_RECURSE ${OUT_DIR})
