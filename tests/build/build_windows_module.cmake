# Brings a Windows build folder up to date with the sources before the tests
# that run or inspect what it makes (the module, and kovpack.exe where the preset
# builds it): configures the folder with the preset when it has no cache yet,
# then builds it (two jobs). Fails when it cannot.
#   cmake -DSOURCE_DIR=<repo> -DBUILD_DIR=<folder> -DPRESET=<win64|win32> -P build_windows_module.cmake
if(NOT EXISTS "${BUILD_DIR}/CMakeCache.txt")
  execute_process(COMMAND ${CMAKE_COMMAND} --preset ${PRESET} -B ${BUILD_DIR}
                  WORKING_DIRECTORY ${SOURCE_DIR} RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "cannot configure ${BUILD_DIR} with the preset ${PRESET}")
  endif()
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} -j 2 RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cannot build the module in ${BUILD_DIR}: the tests that look at it do not run")
endif()
