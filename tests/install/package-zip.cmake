# Makes the Windows SDK zip of the build, checks its contents, unpacks it and builds a C
# consumer against it with find_package, with MinGW and vkt.lib, and in the manner of
# Microsoft's tools with vkt.lib, and runs each under wine.
# cmake -DBUILD_DIR= -DSOURCE_DIR= -DWORK_DIR= -DGENERATOR= -DTOOLCHAIN= -DEMULATOR= -DCC=
#       -DOBJDUMP= -DPOINTER_SIZE= -DHOST_TOOLS_DIR= -P package-zip.cmake
include(${SOURCE_DIR}/tests/install/consumer-check.cmake)
include(${SOURCE_DIR}/tests/install/tutorial-doc.cmake)

file(REMOVE_RECURSE ${WORK_DIR})
run(cpack --config ${BUILD_DIR}/CPackConfig.cmake -B ${WORK_DIR}/out)
file(GLOB zip ${WORK_DIR}/out/*.zip)
list(LENGTH zip count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "expected one .zip, found: ${zip}")
endif()
file(MAKE_DIRECTORY ${WORK_DIR}/unpacked)
run(${CMAKE_COMMAND} -E chdir ${WORK_DIR}/unpacked ${CMAKE_COMMAND} -E tar xf ${zip})
get_filename_component(top ${zip} NAME_WLE)
set(root ${WORK_DIR}/unpacked/${top})

set(expected bin/vkt.dll lib/libvkt.dll.a lib/vkt.lib include/vkt/vkt.h
             lib/cmake/vkt/vktConfig.cmake lib/cmake/vkt/vktTargets.cmake lib/cmake/vkt/vktAddDiagnostic.cmake
             lib/cmake/vkt/toolchain-mingw-common.cmake
             share/doc/vkt-sdk/LICENSE share/doc/vkt-sdk/NOTICES.txt
             share/doc/vkt-sdk/README.md share/doc/vkt-sdk/CHANGELOG.md
             bin/vkt-run.exe bin/vkt-check.exe bin/vkt-msg.exe
             share/man/man1/vkt-run.1 share/man/man1/vkt-check.1 share/man/man1/vkt-msg.1)
file(GLOB pages RELATIVE ${SOURCE_DIR}/docs/man ${SOURCE_DIR}/docs/man/*.3)
list(TRANSFORM pages PREPEND share/man/man3/)
list(APPEND expected ${pages})
list(APPEND expected share/vkt/vkt-catalog.dtd)
foreach(path ${expected})
  if(NOT EXISTS ${root}/${path})
    message(FATAL_ERROR "the zip lacks ${path}")
  endif()
endforeach()

# What -static links into the DLL and the tools travels with its notice.
file(READ ${root}/share/doc/vkt-sdk/NOTICES.txt notices)
foreach(notice "the vkt-sdk authors" "winpthreads" "GCC RUNTIME LIBRARY EXCEPTION" "CLI11" "nlohmann-json")
  string(FIND "${notices}" "${notice}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "NOTICES.txt lacks \"${notice}\"")
  endif()
endforeach()

execute_process(COMMAND ${OBJDUMP} -h ${root}/bin/vkt.dll OUTPUT_VARIABLE sections)
if(sections MATCHES "\\.debug_")
  message(FATAL_ERROR "vkt.dll keeps debug information:\n${sections}")
endif()

# Microsoft's names: cdecl functions carry a leading underscore on 32-bit Windows only.
if(POINTER_SIZE EQUAL 4)
  set(decoration _)
endif()
# binutils' nm does not read the short import members of vkt.lib; LLVM's does.
find_program(llvm_nm NAMES llvm-nm llvm-nm-14 REQUIRED)
execute_process(COMMAND ${llvm_nm} ${root}/lib/vkt.lib OUTPUT_VARIABLE symbols)
foreach(function EndTest HandleCommandLineOptions LogError LogResult LogString LogStringDebug
                 UpdatePercentage GetBooleanArgument GetIntegerArgument GetNumberArgument
                 GetTextArgument GetUnsignedArgument)
  foreach(symbol "T ${decoration}VKT_${function}" "T __imp_${decoration}VKT_${function}")
    if(NOT symbols MATCHES "${symbol}\n")
      message(FATAL_ERROR "vkt.lib lacks ${symbol}:\n${symbols}")
    endif()
  endforeach()
endforeach()

separate_arguments(emulator NATIVE_COMMAND "${EMULATOR}")
build_cmake_consumer(${WORK_DIR}/build ${root})
file(COPY ${root}/bin/vkt.dll DESTINATION ${WORK_DIR}/build)
check_consumer("consumer of the zip" ${emulator} ${WORK_DIR}/build/consumer.exe)

set(lib_consumer ${WORK_DIR}/with-vkt-lib)
file(MAKE_DIRECTORY ${lib_consumer})
run(${CC} ${SOURCE_DIR}/tests/install/consumer/main.c -I${root}/include ${root}/lib/vkt.lib
    -o ${lib_consumer}/consumer.exe)
file(COPY ${root}/bin/vkt.dll DESTINATION ${lib_consumer})
check_consumer("MinGW consumer linked with vkt.lib" ${emulator} ${lib_consumer}/consumer.exe)

# Microsoft's toolchain as clang and lld-link stand in for it: the MSVC target's names and
# calling convention, and the 32-bit link's SafeSEH check. It runs with its command line fixed.
find_program(clang NAMES clang clang-14 REQUIRED)
find_program(lld_link NAMES lld-link lld-link-14 REQUIRED)
if(POINTER_SIZE EQUAL 4)
  set(target i686-pc-windows-msvc)
else()
  set(target x86_64-pc-windows-msvc)
endif()
set(msvc_consumer ${WORK_DIR}/msvc)
file(MAKE_DIRECTORY ${msvc_consumer})
run(${clang} --target=${target} -Wall -Werror -I${root}/include -c
    ${SOURCE_DIR}/tests/install/consumer/msvc_entry.c -o ${msvc_consumer}/consumer.obj)
run(${lld_link} /nologo /nodefaultlib /entry:entry /subsystem:console
    /out:${msvc_consumer}/consumer.exe ${msvc_consumer}/consumer.obj ${root}/lib/vkt.lib)
file(COPY ${root}/bin/vkt.dll DESTINATION ${msvc_consumer})
check_consumer("MSVC-style consumer linked with vkt.lib" ${emulator} ${msvc_consumer}/consumer.exe)
# The tutorial's diagnostic, cross-built as the SDK's README shows, with the host's tools (those of
# the package-linux build) linting its files; their vkt-run runs the suite under wine.
get_filename_component(toolchain ${TOOLCHAIN} NAME)
set(cross -DCMAKE_TOOLCHAIN_FILE=${root}/lib/cmake/vkt/${toolchain} -DVKT_HOST_TOOLS_DIR=${HOST_TOOLS_DIR})
foreach(tool vkt-msg vkt-check vkt-run)
  if(NOT EXISTS ${HOST_TOOLS_DIR}/${tool})
    message(FATAL_ERROR "no host ${tool} in ${HOST_TOOLS_DIR}: build the package-linux preset first "
                        "(scripts/test-all does) or configure with -DVKT_TEST_HOST_TOOLS_DIR=<folder>")
  endif()
endforeach()
set(wine_env ${emulator})
list(POP_BACK wine_env wine_loader)
if(POINTER_SIZE EQUAL 8)
  # The tutorial's commands as it shows them, with the host's tools on PATH and the test's wine.
  foreach(setting ${wine_env})
    if(setting MATCHES "^([A-Z_]+)=(.*)$")
      set(ENV{${CMAKE_MATCH_1}} "${CMAKE_MATCH_2}")
    endif()
  endforeach()
  set(ENV{SDK} ${root})
  set(ENV{PATH} "${HOST_TOOLS_DIR}:$ENV{PATH}")
  tutorial_run(zip ${WORK_DIR}/tutorial)
else()
  build_tutorial(${WORK_DIR}/tutorial ${root} ${cross})
  check_tutorial_suite(${WORK_DIR}/tutorial/crccheck.exe ${wine_env} ${HOST_TOOLS_DIR}/vkt-run
                       --launcher ${wine_loader})
endif()
check_tutorial_broken_catalog(${WORK_DIR}/tutorial-broken ${root} ${cross})

# Without the host's tools, neither in VKT_HOST_TOOLS_DIR nor on PATH, the configure stops and
# says what to do.
string(REPLACE ":" ";" entries "$ENV{PATH}")
set(path_without_tools)
foreach(entry ${entries})
  if(NOT EXISTS ${entry}/vkt-msg AND NOT EXISTS ${entry}/vkt-check)
    list(APPEND path_without_tools ${entry})
  endif()
endforeach()
string(JOIN ":" path_without_tools ${path_without_tools})
set(ENV{PATH} "${path_without_tools}")
execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR}/examples/tutorial -B ${WORK_DIR}/no-tools -G ${GENERATOR}
                        -DCMAKE_PREFIX_PATH=${root} -DCMAKE_TOOLCHAIN_FILE=${root}/lib/cmake/vkt/${toolchain}
                        -DVKT_HOST_TOOLS_DIR=${WORK_DIR}/no-tools-here
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
string(REGEX REPLACE "[ \n]+" " " said "${err}")
set(expected "vkt_add_diagnostic: cross-compiling needs the build machine's own vkt-msg and vkt-check, which "
             "were found neither in VKT_HOST_TOOLS_DIR (\"${WORK_DIR}/no-tools-here\") nor on PATH: install the "
             "vkt-sdk .deb, or configure with -DVKT_HOST_TOOLS_DIR=<folder of vkt-msg and vkt-check>")
string(CONCAT expected ${expected})
string(FIND "${said}" "${expected}" at)
if(status EQUAL 0 OR at EQUAL -1)
  message(FATAL_ERROR "a cross-build without the host's tools configured (${status}) without saying\n"
                      "${expected}:\n${out}\n${err}")
endif()
file(SIZE ${zip} size)
message(STATUS "${zip}: ${size} bytes, builds and runs a consumer")
