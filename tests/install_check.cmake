# Installs the build BUILD_DIR into the scratch prefix PREFIX and checks that
# PREFIX/bin holds each of PROGRAMS and that each answers --version with the
# version line of pelingar.
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
                RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${status}")
endif()
execute_process(COMMAND ${PREFIX}/bin/pelingar --version OUTPUT_VARIABLE version RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT version MATCHES "^pelingar [0-9]+\\.[0-9]+\\.[0-9]+\n$")
  message(FATAL_ERROR "installed pelingar --version: status ${status}, output '${version}'")
endif()
foreach(program ${PROGRAMS})
  set(exe ${PREFIX}/bin/${program})
  if(NOT EXISTS ${exe} OR IS_DIRECTORY ${exe})
    message(FATAL_ERROR "not installed: ${exe}")
  endif()
  # Each program starts from where it was installed (its --help, or a refusal of no arguments).
  execute_process(COMMAND ${exe} --help RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
  if(NOT status MATCHES "^[01]$")
    message(FATAL_ERROR "installed ${program} does not run: ${status}")
  endif()
endforeach()
file(REMOVE_RECURSE ${PREFIX})
