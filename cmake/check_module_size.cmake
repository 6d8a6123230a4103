# Fails the build when the module grows past its limit. The archive appended to
# the module is searched for only within the first 524,272 bytes after the
# first 7, so the module must stay well below that.
#   cmake -DMODULE=<file> -DLIMIT=<bytes> -P check_module_size.cmake
if(NOT LIMIT MATCHES "^[0-9]+$")
  message(FATAL_ERROR "module size check: no limit given (LIMIT='${LIMIT}')")
endif()
file(SIZE "${MODULE}" size)
math(EXPR kib "${size} / 1024")
if(size GREATER LIMIT)
  file(REMOVE "${MODULE}")
  message(FATAL_ERROR "module size check: ${MODULE} is ${size} bytes (${kib} KiB), over the limit of ${LIMIT} bytes; removed")
endif()
message(STATUS "module size: ${MODULE} is ${size} bytes (${kib} KiB), limit ${LIMIT}")
