# Installs the built tree into a fresh prefix, builds a small C consumer against it with
# find_package(vkt) (and, natively, with pkg-config), runs it and checks its output.
# cmake -DBUILD_DIR= -DSOURCE_DIR= -DWORK_DIR= -DTOOLCHAIN= -DEMULATOR= -DGENERATOR= -P test-install.cmake
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "failed (${status}): ${ARGN}\n${out}\n${err}")
  endif()
endfunction()

file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)
run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})

set(configure ${CMAKE_COMMAND} -S ${SOURCE_DIR}/tests/install/consumer -B ${WORK_DIR}/build
              -G ${GENERATOR} -DCMAKE_PREFIX_PATH=${prefix})
if(TOOLCHAIN)
  list(APPEND configure -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN})
endif()
run(${configure})
run(${CMAKE_COMMAND} --build ${WORK_DIR}/build)

set(expected "UpdatePercentage 50\nLogMessage 3 256 \"installed\" \"\" \"\"\nLogMessage 3 1 \"\" \"\" \"\"\nEndOfTest\n")
if(TOOLCHAIN)
  # Windows finds the DLL beside the executable.
  file(COPY ${prefix}/bin/vkt.dll DESTINATION ${WORK_DIR}/build)
  set(program ${WORK_DIR}/build/consumer.exe)
else()
  set(program ${WORK_DIR}/build/consumer)
endif()
separate_arguments(emulator NATIVE_COMMAND "${EMULATOR}")
execute_process(COMMAND ${emulator} ${program} -dev=1 -quick=1 -percent=1 -subtest=a
                RESULT_VARIABLE status OUTPUT_VARIABLE out)
# Line ends are the process tests' business; this one checks the package.
string(REPLACE "\r" "" out "${out}")
if(NOT status EQUAL 3 OR NOT out STREQUAL expected)
  message(FATAL_ERROR "consumer exited ${status} and wrote:\n${out}")
endif()

if(NOT TOOLCHAIN)
  set(ENV{PKG_CONFIG_PATH} ${prefix}/lib/pkgconfig)
  execute_process(COMMAND pkg-config --cflags --libs vkt OUTPUT_VARIABLE flags
                  OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "pkg-config does not know vkt")
  endif()
  separate_arguments(flags UNIX_COMMAND "${flags}")
  run(cc ${SOURCE_DIR}/tests/install/consumer/main.c ${flags} -Wl,-rpath,${prefix}/lib
      -o ${WORK_DIR}/consumer-pc)
  execute_process(COMMAND ${WORK_DIR}/consumer-pc -dev=1 -quick=1 -percent=1 -subtest=a
                  RESULT_VARIABLE status OUTPUT_VARIABLE out)
  if(NOT status EQUAL 3 OR NOT out STREQUAL expected)
    message(FATAL_ERROR "pkg-config consumer exited ${status} and wrote:\n${out}")
  endif()
endif()
message(STATUS "installed package builds and runs a consumer")
