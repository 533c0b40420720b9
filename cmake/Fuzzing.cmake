# ENGINE_FUZZ=ON builds the libFuzzer targets (clang only). Every unit is
# instrumented for coverage and checked by AddressSanitizer and UBSan; only
# the fuzz targets link libFuzzer's main. Build just the fuzz targets in such
# a tree (for example cmake --build build-fuzz --target fuzz_settings_file).
option(ENGINE_FUZZ "Build the libFuzzer targets (needs clang)" OFF)
if(ENGINE_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "ENGINE_FUZZ needs clang (configure with -DCMAKE_CXX_COMPILER=clang++)")
  endif()
  if(ENGINE_SANITIZE)
    message(FATAL_ERROR "ENGINE_FUZZ brings its own sanitizers: leave ENGINE_SANITIZE empty")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# morvanta_add_fuzzer(<name> SOURCES ... LIBS ...): a libFuzzer executable in
# bin/, made only when ENGINE_FUZZ is on.
function(morvanta_add_fuzzer name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT ENGINE_FUZZ)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} morvanta_warnings)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
endfunction()
