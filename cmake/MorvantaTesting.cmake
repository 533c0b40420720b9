# morvanta_add_test(<name> SOURCES ... LIBS ... [LABEL <label>])
# Builds one GoogleTest executable into bin/ and registers each of its tests
# with CTest (discovered when the tests run). Discovered tests take one label
# of their own; area labels ("engine", ...) come from the LABELS property of
# the test directory, which CTest adds to every test below it.
function(morvanta_add_test name)
  cmake_parse_arguments(ARG "" "LABEL" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main morvanta_warnings)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests)
  set(properties TIMEOUT 300)
  if(ARG_LABEL)
    list(APPEND properties LABELS ${ARG_LABEL})
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES ${properties})
endfunction()
