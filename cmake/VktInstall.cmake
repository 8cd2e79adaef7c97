include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

install(TARGETS vkt EXPORT vktTargets
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/vkt/vkt.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/vkt)

set(VKT_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/vkt)
install(EXPORT vktTargets NAMESPACE vkt:: DESTINATION ${VKT_CMAKE_DIR})
set(VKT_DTD_DIR ${CMAKE_INSTALL_DATADIR}/vkt)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/vktConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/vktConfig.cmake INSTALL_DESTINATION ${VKT_CMAKE_DIR}
                              PATH_VARS VKT_DTD_DIR CMAKE_INSTALL_BINDIR)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/vktConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/vktConfig.cmake ${PROJECT_BINARY_DIR}/vktConfigVersion.cmake
              ${PROJECT_SOURCE_DIR}/cmake/vktAddDiagnostic.cmake ${PROJECT_SOURCE_DIR}/cmake/vktLintFile.cmake
        DESTINATION ${VKT_CMAKE_DIR})
if(CMAKE_CROSSCOMPILING)
  # The SDK carries the toolchain file it was built with, for a user's own cross-build.
  install(FILES ${CMAKE_TOOLCHAIN_FILE} ${PROJECT_SOURCE_DIR}/cmake/toolchain-mingw-common.cmake
          DESTINATION ${VKT_CMAKE_DIR})
endif()

# pkg-config finds the prefix from the .pc file's own folder, so an installed tree still works
# once moved or unpacked elsewhere; a folder given as an absolute path is written as it stands.
function(vkt_pc_path var dir)
  if(IS_ABSOLUTE "${dir}")
    set(${var} "${dir}" PARENT_SCOPE)
  else()
    set(${var} "\${prefix}/${dir}" PARENT_SCOPE)
  endif()
endfunction()
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
  set(VKT_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
else()
  file(RELATIVE_PATH up /root/${CMAKE_INSTALL_LIBDIR}/pkgconfig /root)
  string(REGEX REPLACE "/$" "" up "${up}")
  set(VKT_PC_PREFIX "\${pcfiledir}/${up}")
endif()
vkt_pc_path(VKT_PC_INCLUDEDIR "${CMAKE_INSTALL_INCLUDEDIR}")
vkt_pc_path(VKT_PC_LIBDIR "${CMAKE_INSTALL_LIBDIR}")
vkt_pc_path(VKT_PC_DTD "${VKT_DTD_DIR}/vkt-catalog.dtd")
configure_file(${PROJECT_SOURCE_DIR}/cmake/vkt.pc.in ${PROJECT_BINARY_DIR}/vkt.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/vkt.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

if(MINGW)
  # vkt.lib, the import library in Microsoft's format, for consumers that link with MSVC; made
  # from the same .def as the DLL's exports. LLVM's dlltool writes the short import members
  # that Microsoft's linker itself writes: those of binutils' dlltool carry no SafeSEH mark, so
  # a 32-bit link with /SAFESEH (Visual Studio's default) refuses them. On i686 each name gets
  # the leading underscore of cdecl (_VKT_EndTest, __imp__VKT_EndTest) and is imported as the
  # .def spells it.
  find_program(VKT_LLVM_DLLTOOL NAMES llvm-dlltool llvm-dlltool-14 REQUIRED)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(machine i386:x86-64)
  else()
    set(machine i386)
  endif()
  set(msvc_import_library ${CMAKE_ARCHIVE_OUTPUT_DIRECTORY}/vkt.lib)
  add_custom_command(OUTPUT ${msvc_import_library}
                     COMMAND ${VKT_LLVM_DLLTOOL} -m ${machine} -D vkt.dll
                             -d ${PROJECT_SOURCE_DIR}/src/api/vkt.def -l ${msvc_import_library}
                     DEPENDS ${PROJECT_SOURCE_DIR}/src/api/vkt.def
                     COMMENT "Writing the MSVC import library vkt.lib")
  add_custom_target(vkt_msvc_import_library DEPENDS ${msvc_import_library})
  # Building vkt alone also writes it, so an install of that build is whole.
  add_dependencies(vkt vkt_msvc_import_library)
  install(FILES ${msvc_import_library} DESTINATION ${CMAKE_INSTALL_LIBDIR})
endif()

# The catalog's DTD, for test authors to ship beside their catalogs; vkt-check names the place.
if(WIN32)
  set(VKT_SHIPPED_DTD "share/vkt/vkt-catalog.dtd in the vkt SDK")
else()
  set(VKT_SHIPPED_DTD "${CMAKE_INSTALL_FULL_DATADIR}/vkt/vkt-catalog.dtd")
endif()
install(FILES ${PROJECT_SOURCE_DIR}/share/vkt-catalog.dtd DESTINATION ${VKT_DTD_DIR})

# Section 1 documents the host tools, in the builds that have them. Debian wants the pages
# compressed; the Windows archive keeps them as they are.
file(GLOB VKT_MAN_PAGES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/man/*.3)
if(VKT_WITH_TOOLS)
  file(GLOB tool_pages CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/man/*.1)
  list(APPEND VKT_MAN_PAGES ${tool_pages})
endif()
foreach(page ${VKT_MAN_PAGES})
  get_filename_component(name ${page} NAME)
  string(REGEX MATCH "[0-9]$" section ${name})
  if(WIN32)
    install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
  else()
    set(compressed ${PROJECT_BINARY_DIR}/man/${name}.gz)
    add_custom_command(OUTPUT ${compressed}
                       COMMAND ${CMAKE_COMMAND} -E copy ${page} ${PROJECT_BINARY_DIR}/man/${name}
                       COMMAND gzip -9nf ${PROJECT_BINARY_DIR}/man/${name}
                       DEPENDS ${page})
    list(APPEND compressed_pages ${compressed})
    install(FILES ${compressed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
  endif()
endforeach()
if(compressed_pages)
  add_custom_target(vkt_man_pages ALL DEPENDS ${compressed_pages})
  # Building vkt alone makes them too, so an install of that build is whole.
  add_dependencies(vkt vkt_man_pages)
endif()

set(VKT_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/vkt-sdk)
file(GLOB VKT_DOCS CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/*.md)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/CHANGELOG.md ${VKT_DOCS}
        DESTINATION ${VKT_DOC_DIR})
# The pictures the documents show, beside them as the documents name them.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/images DESTINATION ${VKT_DOC_DIR})
