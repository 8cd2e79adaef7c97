# Makes the Debian package of the build, checks its control fields and contents, unpacks it in
# a scratch root and builds and runs a C consumer against it with find_package and pkg-config.
# cmake -DBUILD_DIR= -DSOURCE_DIR= -DWORK_DIR= -DLIBDIR= -DGENERATOR= -P package-deb.cmake
include(${SOURCE_DIR}/tests/install/consumer-check.cmake)
include(${SOURCE_DIR}/tests/install/tutorial-doc.cmake)

file(REMOVE_RECURSE ${WORK_DIR})
run(cpack --config ${BUILD_DIR}/CPackConfig.cmake -B ${WORK_DIR}/out)
file(GLOB deb ${WORK_DIR}/out/*.deb)
list(LENGTH deb count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "expected one .deb, found: ${deb}")
endif()

execute_process(COMMAND dpkg-deb -f ${deb} Package Architecture Depends OUTPUT_VARIABLE fields)
# libxml2 is declared by hand (the library opens it at run time); the rest comes from
# dpkg-shlibdeps, which finds what the library and the tools link.
foreach(field "Package: vkt-sdk" "Architecture: amd64" "libxml2 (>= 2.9)" "libxml2-dev (>= 2.9)" "libc6 (>= "
              "libstdc++6 (>= " "libgcc-s1 (>= ")
  string(FIND "${fields}" "${field}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "no \"${field}\" in the control fields:\n${fields}")
  endif()
endforeach()

execute_process(COMMAND dpkg-deb -c ${deb} OUTPUT_VARIABLE listing)
set(lib ./usr/${LIBDIR})
set(expected ${lib}/libvkt.so.1.0.0 ${lib}/libvkt.so.1 ${lib}/libvkt.so ./usr/include/vkt/vkt.h
             ${lib}/cmake/vkt/vktConfig.cmake ${lib}/cmake/vkt/vktConfigVersion.cmake
             ${lib}/cmake/vkt/vktTargets.cmake ${lib}/cmake/vkt/vktAddDiagnostic.cmake
             ${lib}/cmake/vkt/vktLintFile.cmake ${lib}/pkgconfig/vkt.pc
             ./usr/bin/vkt-run ./usr/bin/vkt-check ./usr/bin/vkt-msg
             ./usr/share/doc/vkt-sdk/copyright ./usr/share/doc/vkt-sdk/README.md)
file(GLOB pages RELATIVE ${SOURCE_DIR}/docs/man ${SOURCE_DIR}/docs/man/*.[13])
foreach(page ${pages})
  string(REGEX MATCH "[13]$" section ${page})
  list(APPEND expected ./usr/share/man/man${section}/${page}.gz)
  # A page that groff warns about renders wrong somewhere.
  execute_process(COMMAND groff -t -man -Tutf8 -ww -z ${SOURCE_DIR}/docs/man/${page}
                  ERROR_VARIABLE warnings)
  if(warnings)
    message(FATAL_ERROR "groff warns about docs/man/${page}:\n${warnings}")
  endif()
endforeach()
list(APPEND expected ./usr/share/vkt/vkt-catalog.dtd)
foreach(path ${expected})
  string(REGEX MATCH " ${path}( |\n)" found "${listing}")
  if(NOT found)
    message(FATAL_ERROR "the package lacks ${path}:\n${listing}")
  endif()
endforeach()

set(root ${WORK_DIR}/root)
run(dpkg -x ${deb} ${root})
foreach(binary ${root}/usr/${LIBDIR}/libvkt.so.1.0.0 ${root}/usr/bin/vkt-run)
  execute_process(COMMAND file -b ${binary} OUTPUT_VARIABLE kind)
  if(NOT kind MATCHES ", stripped")
    message(FATAL_ERROR "${binary} is not stripped: ${kind}")
  endif()
endforeach()
file(READ ${root}/usr/share/doc/vkt-sdk/copyright copyright)
if(NOT copyright MATCHES "the vkt-sdk authors" OR NOT copyright MATCHES "CLI11")
  message(FATAL_ERROR "the copyright file lacks a notice:\n${copyright}")
endif()
# With the C++ runtime inside, the library needs the C library alone, and the package the C
# library's version that its newest symbol version needs, at least; the runtime's notice
# travels with it.
if(STATIC_RUNTIME)
  set(library ${root}/usr/${LIBDIR}/libvkt.so.1.0.0)
  execute_process(COMMAND objdump -p ${library} OUTPUT_VARIABLE headers)
  string(REGEX MATCHALL "NEEDED +[^\n]+" needed "${headers}")
  if(needed MATCHES "libstdc|libgcc_s|libm\\.")
    message(FATAL_ERROR "libvkt.so needs a C++ runtime's shared objects: ${needed}")
  endif()
  execute_process(COMMAND objdump -T ${library} OUTPUT_VARIABLE symbols)
  string(REGEX MATCHALL "GLIBC_[0-9]+\\.[0-9]+" versions "${symbols}")
  list(TRANSFORM versions REPLACE "GLIBC_" "")
  list(REMOVE_DUPLICATES versions)
  list(SORT versions COMPARE NATURAL ORDER DESCENDING)
  list(GET versions 0 newest)
  if(NOT fields MATCHES "libc6 \\(>= ([0-9.]+)" OR CMAKE_MATCH_1 VERSION_LESS newest)
    message(FATAL_ERROR "libvkt.so needs glibc ${newest}, the control fields say:\n${fields}")
  endif()
  if(NOT copyright MATCHES "GCC Runtime Library Exception")
    message(FATAL_ERROR "the copyright file lacks the GCC runtime's notice")
  endif()
endif()

build_cmake_consumer(${WORK_DIR}/build ${root}/usr)
check_consumer("consumer of the package" ${WORK_DIR}/build/consumer)
build_pkg_config_consumer(${WORK_DIR}/consumer-pc ${root}/usr/${LIBDIR}/pkgconfig)
check_consumer("pkg-config consumer of the package" ${WORK_DIR}/consumer-pc)
pkg_config(dtd --variable=dtd)
if(NOT EXISTS "${dtd}")
  message(FATAL_ERROR "vkt.pc's dtd names no file: ${dtd}")
endif()
# The packaged harness runs it and passes its exit code on.
execute_process(COMMAND ${root}/usr/bin/vkt-run ${WORK_DIR}/consumer-pc -dev=1 -quick=1
                        -percent=1 -subtest=a
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 3)
  message(FATAL_ERROR "the packaged vkt-run exited ${status}:\n${out}\n${err}")
endif()
# The tutorial's commands as it shows them, with the package where an installed one would be
# found: its diagnostic built with vkt_add_diagnostic and with pkg-config, and run as a suite
# by the packaged harness.
set(ENV{PATH} "${root}/usr/bin:$ENV{PATH}")
set(ENV{PKG_CONFIG_PATH} ${root}/usr/${LIBDIR}/pkgconfig)
set(ENV{CMAKE_PREFIX_PATH} ${root}/usr)
# Installed, the library is found in /usr/lib; unpacked here, the pkg-config build needs this.
set(ENV{LD_LIBRARY_PATH} ${root}/usr/${LIBDIR})
tutorial_run(deb ${WORK_DIR}/tutorial)
check_tutorial_broken_catalog(${WORK_DIR}/tutorial-broken ${root}/usr)
file(SIZE ${deb} size)
message(STATUS "${deb}: ${size} bytes, builds and runs a consumer")
