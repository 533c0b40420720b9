# Warnings for the project's own code only (third-party headers are included
# as system headers). Link morvanta_warnings PRIVATE into every own target.
add_library(morvanta_warnings INTERFACE)
target_compile_options(morvanta_warnings INTERFACE
  -Wall -Wextra -Wshadow=local -Wnon-virtual-dtor -Woverloaded-virtual -Wno-unused-parameter)

# SIMD code is compiled per file and chosen at run time; there is no global -march.
set(MORVANTA_AVX2_FLAGS -mavx2 -mfma -mf16c)
function(morvanta_simd_sources)
  set_source_files_properties(${ARGN} PROPERTIES COMPILE_OPTIONS "${MORVANTA_AVX2_FLAGS}")
endfunction()
