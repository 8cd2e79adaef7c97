include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

install(TARGETS vkt EXPORT vktTargets
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/vkt/vkt.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/vkt)

set(VKT_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/vkt)
install(EXPORT vktTargets NAMESPACE vkt:: DESTINATION ${VKT_CMAKE_DIR})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/vktConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/vktConfig.cmake INSTALL_DESTINATION ${VKT_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/vktConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/vktConfig.cmake ${PROJECT_BINARY_DIR}/vktConfigVersion.cmake
        DESTINATION ${VKT_CMAKE_DIR})

configure_file(${PROJECT_SOURCE_DIR}/cmake/vkt.pc.in ${PROJECT_BINARY_DIR}/vkt.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/vkt.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# The catalog's DTD, for test authors to ship beside their catalogs.
install(FILES ${PROJECT_SOURCE_DIR}/share/vkt-catalog.dtd DESTINATION ${CMAKE_INSTALL_DATADIR}/vkt)
