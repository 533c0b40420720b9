# Checks with ldd that the application loads libcurl (its URL requests speak
# https through it) and that the engine's tools do not.
# cmake -DAPP=<Morvanta> -DTOOLS=<tool;tool> -P CheckCurlLinks.cmake
execute_process(COMMAND ldd ${APP} OUTPUT_VARIABLE app_libraries RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT app_libraries MATCHES "libcurl\\.so\\.4")
  message(FATAL_ERROR "${APP} does not load libcurl.so.4:\n${app_libraries}")
endif()
foreach(tool IN LISTS TOOLS)
  execute_process(COMMAND ldd ${tool} OUTPUT_VARIABLE tool_libraries RESULT_VARIABLE status)
  if(NOT status EQUAL 0 OR tool_libraries MATCHES "libcurl")
    message(FATAL_ERROR "${tool} should not depend on libcurl:\n${tool_libraries}")
  endif()
endforeach()
message(STATUS "libcurl: loaded by ${APP}, not by ${TOOLS}")
