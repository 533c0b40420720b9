# Warnings for the project's own code only (third-party headers are included
# as system headers). Link morvanta_warnings PRIVATE into every own target.
add_library(morvanta_warnings INTERFACE)
target_compile_options(morvanta_warnings INTERFACE
  -Wall -Wextra $<$<CXX_COMPILER_ID:GNU>:-Wshadow=local> -Wnon-virtual-dtor -Woverloaded-virtual -Wno-unused-parameter)

# SIMD code is compiled per file and chosen at run time; there is no global -march.
# morvanta_simd_sources(<file>... [TARGET <target>]): TARGET names the target
# the files belong to when it was created in another directory (a folder that
# adds its sources with target_sources to a parent's library).
set(MORVANTA_AVX2_FLAGS -mavx2 -mfma -mf16c)
function(morvanta_simd_sources)
  cmake_parse_arguments(ARG "" "TARGET" "" ${ARGN})
  if(ARG_TARGET)
    set_source_files_properties(${ARG_UNPARSED_ARGUMENTS} TARGET_DIRECTORY ${ARG_TARGET}
                                PROPERTIES COMPILE_OPTIONS "${MORVANTA_AVX2_FLAGS}")
  else()
    set_source_files_properties(${ARG_UNPARSED_ARGUMENTS} PROPERTIES COMPILE_OPTIONS "${MORVANTA_AVX2_FLAGS}")
  endif()
endfunction()
