# cmake -DBUILD_DIR=... -DHOST_SOURCE_DIR=... -DWORK_DIR=... [-DGENERATOR=... -DCXX_COMPILER=...
#       -DCXX_LAUNCHER=... -DBUILD_TYPE=... -DHOST_FLAGS=...] -P InstallAndRunHost.cmake
# Each step stops the test with its own output when it fails.
function(run_step what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT code EQUAL 0)
    message(FATAL_ERROR "${what} failed (${code}):\n${out}\n${err}")
  endif()
  message(STATUS "${what}: ok")
  set(step_output "${out}" PARENT_SCOPE)
endfunction()

set(prefix ${WORK_DIR}/prefix)
set(host_build ${WORK_DIR}/host-build)
file(REMOVE_RECURSE ${WORK_DIR})

run_step("install into ${prefix}" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})

set(configure_args -S ${HOST_SOURCE_DIR} -B ${host_build} -DCMAKE_PREFIX_PATH=${prefix})
if(GENERATOR)
  list(APPEND configure_args -G ${GENERATOR})
endif()
if(CXX_COMPILER)
  list(APPEND configure_args -DCMAKE_CXX_COMPILER=${CXX_COMPILER})
endif()
if(CXX_LAUNCHER)
  list(APPEND configure_args -DCMAKE_CXX_COMPILER_LAUNCHER=${CXX_LAUNCHER})
endif()
if(BUILD_TYPE)
  list(APPEND configure_args -DCMAKE_BUILD_TYPE=${BUILD_TYPE})
endif()
if(HOST_FLAGS)
  # The installed libraries carry the sanitizer runtime's symbols; the host links it too.
  list(APPEND configure_args -DCMAKE_CXX_FLAGS=${HOST_FLAGS} -DCMAKE_EXE_LINKER_FLAGS=${HOST_FLAGS})
endif()
run_step("configure the host with find_package(KavoriSDK)" ${CMAKE_COMMAND} ${configure_args})
run_step("build the host" ${CMAKE_COMMAND} --build ${host_build})

# The framework bundle must be found beside the installed library, and nothing may
# reach an outside host.
set(png ${WORK_DIR}/porthole.png)
run_step("run the host" ${CMAKE_COMMAND} -E env --unset=KAVORI_RESOURCES_DIR
  KAVORI_ANALYTICS_TRACK_URL=https://127.0.0.1:9/track
  ${host_build}/installed-host ${png})
message(STATUS "${step_output}")

file(READ ${png} signature LIMIT 8 HEX)
if(NOT signature STREQUAL "89504e470d0a1a0a")
  message(FATAL_ERROR "the host wrote no PNG to ${png}")
endif()
file(REMOVE_RECURSE ${WORK_DIR})
