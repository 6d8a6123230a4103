# Checks cmake/check_module_size.cmake, the post-build step of the Windows
# module: a file at the limit passes and stays, one byte more fails the step
# and is removed (so that the next build links and checks again).
#   cmake -DSOURCE_DIR=<repo> -DWORK_DIR=<scratch folder> -P module_size_check_test.cmake
set(limit 1000)
file(MAKE_DIRECTORY "${WORK_DIR}")

function(run_check size expect_ok)
  set(module "${WORK_DIR}/module-${size}.exe")
  string(REPEAT "x" ${size} content)
  file(WRITE "${module}" "${content}")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -DMODULE=${module} -DLIMIT=${limit} -P ${SOURCE_DIR}/cmake/check_module_size.cmake
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  message(STATUS "${size} bytes: ${output}")
  if(expect_ok AND NOT result EQUAL 0)
    message(FATAL_ERROR "a module of ${size} bytes failed the check with limit ${limit}")
  endif()
  if(NOT expect_ok AND result EQUAL 0)
    message(FATAL_ERROR "a module of ${size} bytes passed the check with limit ${limit}")
  endif()
  if(expect_ok AND NOT EXISTS "${module}")
    message(FATAL_ERROR "a module that passed was removed")
  endif()
  if(NOT expect_ok AND EXISTS "${module}")
    message(FATAL_ERROR "a module over the limit was left in place")
  endif()
  # cmake wraps long error messages, so the size may start a new line
  if(NOT output MATCHES "is[ \t\r\n]+${size}[ \t\r\n]+bytes")
    message(FATAL_ERROR "the check does not print the size")
  endif()
endfunction()

run_check(1000 TRUE)
run_check(1001 FALSE)

# A limit that is missing (the build could not read it) fails the check instead
# of letting every size pass.
file(WRITE "${WORK_DIR}/module.exe" "x")
execute_process(
  COMMAND ${CMAKE_COMMAND} -DMODULE=${WORK_DIR}/module.exe -DLIMIT= -P ${SOURCE_DIR}/cmake/check_module_size.cmake
  RESULT_VARIABLE result OUTPUT_QUIET ERROR_QUIET)
if(result EQUAL 0)
  message(FATAL_ERROR "the check passed without a limit")
endif()
file(REMOVE_RECURSE "${WORK_DIR}")
