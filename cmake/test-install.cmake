# Installs the built tree into a fresh prefix, builds a small C consumer against it with
# find_package(vkt) (and, natively, with pkg-config), runs it and checks its output.
# cmake -DBUILD_DIR= -DSOURCE_DIR= -DWORK_DIR= -DLIBDIR= -DTOOLCHAIN= -DEMULATOR= -DGENERATOR=
#       -P test-install.cmake
include(${SOURCE_DIR}/tests/install/consumer-check.cmake)

file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)
run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
build_cmake_consumer(${WORK_DIR}/build ${prefix})

if(TOOLCHAIN)
  # Windows finds the DLL beside the executable.
  file(COPY ${prefix}/bin/vkt.dll DESTINATION ${WORK_DIR}/build)
  set(program ${WORK_DIR}/build/consumer.exe)
else()
  set(program ${WORK_DIR}/build/consumer)
endif()
separate_arguments(emulator NATIVE_COMMAND "${EMULATOR}")
check_consumer("consumer" ${emulator} ${program})

if(NOT TOOLCHAIN)
  # The library folder as configured (lib, or lib/x86_64-linux-gnu with the /usr prefix).
  build_pkg_config_consumer(${WORK_DIR}/consumer-pc ${prefix}/${LIBDIR}/pkgconfig)
  check_consumer("pkg-config consumer" ${WORK_DIR}/consumer-pc)
endif()
message(STATUS "installed package builds and runs a consumer")
