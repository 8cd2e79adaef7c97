# CPack makes a Debian package of a native build and an SDK zip of each Windows build.
# scripts/package builds the package presets and collects all three in build/packages.

# What is compiled into the binaries from elsewhere, with the notice that must travel with
# them: header-only libraries in the host tools; the C++ runtime linked into the library (on
# Windows with MinGW's own, which -static links into vkt.dll). Each entry: a name, then the
# Debian copyright file that holds its licence.
set(VKT_THIRD_PARTY)
if(WIN32)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(arch x86-64)
  else()
    set(arch i686)
  endif()
  list(APPEND VKT_THIRD_PARTY
       "winpthreads and the MinGW-w64 start-up code" /usr/share/doc/mingw-w64-${arch}-dev/copyright
       "libstdc++ and libgcc, under the GCC Runtime Library Exception"
       /usr/share/doc/gcc-mingw-w64-${arch}-posix-runtime/copyright)
elseif(VKT_STATIC_CXX_RUNTIME)
  string(REGEX MATCH "^[0-9]+" gcc_major "${CMAKE_CXX_COMPILER_VERSION}")
  list(APPEND VKT_THIRD_PARTY "libstdc++ and libgcc in libvkt.so, under the GCC Runtime Library Exception"
       /usr/share/doc/libstdc++-${gcc_major}-dev/copyright)
endif()
if(VKT_WITH_TOOLS)
  list(APPEND VKT_THIRD_PARTY "CLI11, in the host tools" /usr/share/doc/libcli11-dev/copyright)
  list(APPEND VKT_THIRD_PARTY "nlohmann-json, in vkt-run" /usr/share/doc/nlohmann-json3-dev/copyright)
endif()

file(READ ${PROJECT_SOURCE_DIR}/LICENSE notices)
string(PREPEND notices "vkt-sdk: ${PROJECT_DESCRIPTION}.\n\n")
while(VKT_THIRD_PARTY)
  list(POP_FRONT VKT_THIRD_PARTY name file)
  if(NOT EXISTS ${file})
    message(FATAL_ERROR "The licence notice of ${name} is not at ${file}")
  endif()
  file(READ ${file} text)
  string(APPEND notices "\n\n======== ${name}\n(as Debian ships its notice, ${file})\n\n${text}")
endwhile()
file(WRITE ${PROJECT_BINARY_DIR}/NOTICES.txt "${notices}")

if(WIN32)
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_BINARY_DIR}/NOTICES.txt
          DESTINATION ${VKT_DOC_DIR})
else()
  install(FILES ${PROJECT_BINARY_DIR}/NOTICES.txt DESTINATION ${VKT_DOC_DIR} RENAME copyright)
endif()

set(CPACK_PACKAGE_NAME vkt-sdk)
set(CPACK_PACKAGE_VENDOR "the vkt-sdk authors")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
# A package holds no debug information.
set(CPACK_STRIP_FILES ON)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "the vkt-sdk authors")
  set(CPACK_DEBIAN_PACKAGE_SECTION libdevel)
  # CPack puts the summary first and indents these lines.
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
      "libvkt turns the reports of a diagnostic test executable into the line protocol
its parent harness reads, answers its informational options from a catalog beside
it, and translates its messages in debug mode. With the C header, the CMake and
pkg-config files, the catalog DTD, the tools vkt-run, vkt-check and vkt-msg, and
manual pages.")
  # dpkg-shlibdeps states the C library's version from the symbol versions the binaries use:
  # with the C++ runtime inside, libvkt.so needs a newer glibc than the runtime's shared objects
  # did (its unwinder's _dl_find_object came in 2.35).
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # dpkg-shlibdeps cannot see libxml2: the library opens libxml2.so.2 when it reads a catalog.
  # vkt.pc names libxml-2.0 in Requires.private, which pkg-config resolves for --cflags too, so
  # a consumer's pkg-config call needs libxml2's own .pc, which only its -dev package holds.
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libxml2 (>= 2.9), libxml2-dev (>= 2.9)")
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
endif()
include(CPack)
