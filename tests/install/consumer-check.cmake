# Shared by the install and package tests, which run as cmake -P scripts.

# Runs a command; any failure ends the test with its output.
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "failed (${status}): ${ARGN}\n${out}\n${err}")
  endif()
endfunction()

# Runs the consumer built from tests/install/consumer (the command: an emulator, if any, and the
# program) as a harness would, and checks every line it writes and its exit code.
function(check_consumer what)
  execute_process(COMMAND ${ARGN} -dev=1 -quick=1 -percent=1 -subtest=a
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  # Line ends are the process tests' business; this one checks the package.
  string(REPLACE "\r" "" out "${out}")
  set(expected "UpdatePercentage 50\nLogMessage 3 256 \"installed\" \"\" \"\"\n"
               "LogMessage 3 1 \"\" \"\" \"\"\nLogMessage 3 7 \"\" \"\" \"\"\nEndOfTest\n")
  string(CONCAT expected ${expected})
  if(NOT status EQUAL 3 OR NOT out STREQUAL expected)
    message(FATAL_ERROR "${what} exited ${status} and wrote:\n${out}\non standard error:\n${err}")
  endif()
endfunction()

# Builds tests/install/consumer with find_package(vkt) against PREFIX, in DIR.
function(build_cmake_consumer dir prefix)
  set(configure ${CMAKE_COMMAND} -S ${SOURCE_DIR}/tests/install/consumer -B ${dir}
                -G ${GENERATOR} -DCMAKE_PREFIX_PATH=${prefix})
  if(TOOLCHAIN)
    list(APPEND configure -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN})
  endif()
  run(${configure})
  run(${CMAKE_COMMAND} --build ${dir})
endfunction()

# Asks pkg-config about vkt; a failure ends the test.
function(pkg_config var)
  execute_process(COMMAND pkg-config ${ARGN} vkt OUTPUT_VARIABLE out ERROR_VARIABLE err
                  OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "pkg-config ${ARGN} vkt failed in $ENV{PKG_CONFIG_PATH}: ${err}")
  endif()
  set(${var} "${out}" PARENT_SCOPE)
endfunction()

# Builds the consumer with the flags that pkg-config gives for the vkt.pc in PC_DIR.
function(build_pkg_config_consumer program pc_dir)
  # Searched first; the system's folders stay for what vkt.pc may require.
  set(ENV{PKG_CONFIG_PATH} ${pc_dir})
  pkg_config(flags --cflags --libs)
  pkg_config(libdir --variable=libdir)
  separate_arguments(flags UNIX_COMMAND "${flags}")
  run(cc ${SOURCE_DIR}/tests/install/consumer/main.c ${flags} -Wl,-rpath,${libdir} -o ${program})
endfunction()

# Builds examples/tutorial, the diagnostic of docs/tutorial.md, with vkt_add_diagnostic against
# PREFIX in DIR, with the configure arguments that follow.
function(build_tutorial dir prefix)
  run(${CMAKE_COMMAND} -S ${SOURCE_DIR}/examples/tutorial -B ${dir} -G ${GENERATOR}
      -DCMAKE_PREFIX_PATH=${prefix} ${ARGN})
  run(${CMAKE_COMMAND} --build ${dir})
endfunction()

# Runs every test of the tutorial's program through vkt-run --all (COMMAND: what starts vkt-run,
# with its launcher option if any) and checks that the suite passes.
function(check_tutorial_suite program)
  execute_process(COMMAND ${ARGN} --all ${program} -dev=crc0 -quick=false -percent=0
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0 OR NOT out MATCHES "known-answer" OR NOT out MATCHES "buffer")
    message(FATAL_ERROR "vkt-run --all ${program} exited ${status}:\n${out}\n${err}")
  endif()
endfunction()

# A copy of the tutorial whose catalog's bounds leave -rounds no value: its build must fail,
# naming the catalog's line.
function(check_tutorial_broken_catalog dir prefix)
  file(REMOVE_RECURSE ${dir})
  file(COPY ${SOURCE_DIR}/examples/tutorial/ DESTINATION ${dir}/source)
  set(catalog ${dir}/source/crccheck.catalog.xml.in)
  file(READ ${catalog} text)
  string(REPLACE "Low=\"1\" High=\"1000\"" "Low=\"1\" High=\"0\"" broken "${text}")
  if(broken STREQUAL text)
    message(FATAL_ERROR "the tutorial's catalog no longer holds the bounds this test breaks")
  endif()
  file(WRITE ${catalog} "${broken}")
  run(${CMAKE_COMMAND} -S ${dir}/source -B ${dir}/build -G ${GENERATOR} -DCMAKE_PREFIX_PATH=${prefix} ${ARGN})
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${dir}/build RESULT_VARIABLE status OUTPUT_VARIABLE out
                  ERROR_VARIABLE err)
  set(finding "${catalog}:7: error: -rounds: Low 1 is greater than High 0")
  string(FIND "${out}${err}" "${finding}" at)
  if(status EQUAL 0 OR at EQUAL -1)
    message(FATAL_ERROR "a broken catalog built (${status}) without \"${finding}\":\n${out}\n${err}")
  endif()
endfunction()
