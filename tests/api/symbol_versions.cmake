# Checks what the version nodes of libvkt.so promise, with stand-ins for older releases:
#   cmake -DCC=<compiler> -DFLAGS=<its flags> -DLIBRARY_DIR=<folder of libvkt.so.1>
#         -DINCLUDE_DIR=<include> -DSOURCE_DIR=<tests/api/versions> -DWORK_DIR=<scratch> -P symbol_versions.cmake
# A program linked against a library without versions (the first release) still runs against
# this one; a program that uses a getter does not start against a library whose only node is
# VKT_1.0: the loader refuses it before main; against the first release, so does a program
# linked with -z now.
separate_arguments(flags UNIX_COMMAND "${FLAGS}")
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR}/unversioned ${WORK_DIR}/release_1_0)

function(run_step)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "failed (${status}): ${ARGN}\n${out}${err}")
  endif()
endfunction()

foreach(release unversioned release_1_0)
  run_step(${CC} ${flags} -shared -fPIC ${SOURCE_DIR}/release_1_0.c -Wl,-soname,libvkt.so.1
           -Wl,--version-script=${SOURCE_DIR}/${release}.map -o ${WORK_DIR}/${release}/libvkt.so.1)
endforeach()
run_step(${CC} ${flags} -I${INCLUDE_DIR} ${SOURCE_DIR}/logs_a_string.c ${WORK_DIR}/unversioned/libvkt.so.1
         -o ${WORK_DIR}/logs_a_string)
run_step(${CC} ${flags} -I${INCLUDE_DIR} ${SOURCE_DIR}/reads_an_argument.c -L${LIBRARY_DIR} -lvkt
         -o ${WORK_DIR}/reads_an_argument)
# As vkt_add_diagnostic links it: every function bound at load.
run_step(${CC} ${flags} -I${INCLUDE_DIR} ${SOURCE_DIR}/reads_an_argument.c -L${LIBRARY_DIR} -lvkt -Wl,-z,now
         -o ${WORK_DIR}/reads_an_argument_bound_now)

# Runs the program against the library in the folder; compares the exit status and stdout.
function(expect_run program library_dir status_wanted out_wanted err_wanted)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env LD_LIBRARY_PATH=${library_dir} ${WORK_DIR}/${program}
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status STREQUAL status_wanted OR NOT out STREQUAL out_wanted OR NOT err MATCHES "${err_wanted}")
    message(FATAL_ERROR "${program} against ${library_dir}: exit ${status}, stdout [${out}], stderr [${err}];\n"
                        "expected exit ${status_wanted}, stdout [${out_wanted}], stderr matching [${err_wanted}]")
  endif()
  message(STATUS "${program} against ${library_dir}: exit ${status}, stderr [${err}]")
endfunction()

expect_run(logs_a_string ${LIBRARY_DIR} 0 "started\nLogMessage 3 256 \"a string\" \"\" \"\"\n" "^$")
# Status 6: no start-up was made.
expect_run(reads_an_argument ${LIBRARY_DIR} 6 "started\n" "^$")
expect_run(reads_an_argument ${WORK_DIR}/release_1_0 1 "" "version `VKT_1.1' not found")
# The first release has no version to check: a program that binds lazily starts and dies at its
# first getter; one bound at load is refused before main.
expect_run(reads_an_argument_bound_now ${WORK_DIR}/unversioned 127 "" "undefined symbol: VKT_Get")
expect_run(reads_an_argument_bound_now ${WORK_DIR}/release_1_0 1 "" "version `VKT_1.1' not found")
