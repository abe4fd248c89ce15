# Pads a product file to its release length: binary files with zero bytes,
# the readme with trailing blanks.
#   cmake -DINPUT=... -DOUTPUT=... -DLENGTH=... [-DTEXT=1] -P pad.cmake
file(SIZE "${INPUT}" size)
if(size GREATER LENGTH)
  message(FATAL_ERROR "${INPUT} is ${size} bytes, longer than its release length ${LENGTH}")
endif()
file(COPY_FILE "${INPUT}" "${OUTPUT}")
if(TEXT)
  math(EXPR missing "${LENGTH} - ${size}")
  string(REPEAT " " ${missing} blanks)
  file(APPEND "${OUTPUT}" "${blanks}")
else()
  execute_process(COMMAND truncate -s ${LENGTH} "${OUTPUT}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "cannot pad ${OUTPUT}")
  endif()
endif()
