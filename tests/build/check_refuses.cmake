# cmake -DMUNCH_ROOT=<source> -DMUNCH_CASE=<case> -DEXPECT=<text> -DWORK=<dir> -P check_refuses.cmake
# Configures tests/build/refuses for one case. With EXPECT set it passes only when configuration
# fails with a CMake error naming EXPECT; with EXPECT empty (case "none") only when it succeeds.
file(REMOVE_RECURSE ${WORK})
execute_process(
  COMMAND ${CMAKE_COMMAND} -S ${MUNCH_ROOT}/tests/build/refuses -B ${WORK} -G Ninja
          -DMUNCH_ROOT=${MUNCH_ROOT} -DMUNCH_CASE=${MUNCH_CASE}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
file(REMOVE_RECURSE ${WORK})
if(EXPECT STREQUAL "")
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "case ${MUNCH_CASE}: the fixture without a mistake failed to configure:\n${err}")
  endif()
  return()
endif()
if(rc EQUAL 0)
  message(FATAL_ERROR "case ${MUNCH_CASE}: configuration succeeded; it must refuse the mistake\n${err}")
endif()
string(FIND "${err}" "CMake Error" at)
if(at EQUAL -1)
  message(FATAL_ERROR "case ${MUNCH_CASE}: configuration failed without a CMake error:\n${err}")
endif()
string(SUBSTRING "${err}" ${at} -1 error)
string(FIND "${error}" "${EXPECT}" named)
if(named EQUAL -1)
  message(FATAL_ERROR "case ${MUNCH_CASE}: the error does not name '${EXPECT}':\n${err}")
endif()
