# Runs voicemap_render on one preset: -DTOOL, -DPRESET, -DOUT, -DCODE (the
# exit code expected). A successful run must print its summary line and
# write the PNG; a failing one must leave no PNG behind.
file(REMOVE "${OUT}")
execute_process(COMMAND "${TOOL}" "${PRESET}" "${OUT}" --size 320x200
                RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT code EQUAL CODE)
  message(FATAL_ERROR "exit code ${code}, expected ${CODE}\n${out}${err}")
endif()
if(CODE EQUAL 0)
  if(NOT out MATCHES "^entries [0-9]+, passes [0-9]+, movement [-+.0-9e]+, render [.0-9]+ ms\n$")
    message(FATAL_ERROR "unexpected summary: ${out}")
  endif()
  if(NOT EXISTS "${OUT}")
    message(FATAL_ERROR "no image written")
  endif()
elseif(EXISTS "${OUT}")
  message(FATAL_ERROR "an image was written for a failed run")
endif()
