# morvanta_add_test(<name> SOURCES ... LIBS ... [LABEL <label>] [JUCE_MAIN | STRICT_JUCE_MAIN]
#                   [PROPERTIES <test property> <value> ...])
# Builds one GoogleTest executable into bin/ and registers each of its tests
# with CTest (discovered when the tests run). LABEL gui marks tests that need a
# display (run one at a time). JUCE_MAIN links the test main of
# tests/support that starts JUCE's message manager (for code that posts to
# the message thread) instead of GoogleTest's own; STRICT_JUCE_MAIN is the
# same main failing every test in which JUCE asserts. Discovered tests take one
# label of their own; area labels ("engine", ...) come from the LABELS
# property of the test directory, which CTest adds to every test below it.
function(morvanta_add_test name)
  cmake_parse_arguments(ARG "JUCE_MAIN;STRICT_JUCE_MAIN" "LABEL" "SOURCES;LIBS;PROPERTIES" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  if(ARG_STRICT_JUCE_MAIN)
    set(test_main morvanta_juce_strict_test_main)
  elseif(ARG_JUCE_MAIN)
    set(test_main morvanta_juce_test_main)
  else()
    set(test_main GTest::gtest_main)
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock ${test_main} morvanta_warnings)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests)
  set(properties TIMEOUT 300)
  if(ENGINE_SANITIZE STREQUAL "thread")
    # Every report fails the test; the suppressions cover races inside JUCE only.
    list(APPEND properties ENVIRONMENT
         "TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=${CMAKE_SOURCE_DIR}/tests/tsan.supp")
  endif()
  if(ARG_LABEL)
    list(APPEND properties LABELS ${ARG_LABEL})
  endif()
  # Further test properties, e.g. a fixture the tests read from.
  list(APPEND properties ${ARG_PROPERTIES})
  if(ARG_LABEL STREQUAL "gui")
    # Tests with windows share one display: one at a time, so no window
    # covers another's.
    list(APPEND properties RESOURCE_LOCK display)
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES ${properties})
endfunction()
