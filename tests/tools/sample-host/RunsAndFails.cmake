# Runs a program and checks its exit status and that its error output holds a text:
#   cmake -DPROGRAM=... -DARGS="a;b" -DSTATUS=2 -DSAYS="text" -P RunsAndFails.cmake
execute_process(COMMAND ${PROGRAM} ${ARGS} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL STATUS)
  message(FATAL_ERROR "exit status ${status}, not ${STATUS}\n${out}\n${err}")
endif()
string(FIND "${err}" "${SAYS}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "the error output does not say \"${SAYS}\":\n${err}")
endif()
