# Install rules: the library, the host kit, the headers, the CMake package
# (lobbystore::lobbystore, lobbystore::hostkit) and the pkg-config files.
include(CMakePackageConfigHelpers)

set(LOBBYSTORE_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/lobbystore)

install(TARGETS lobbystore factory Utility hostkit_api
  EXPORT lobbystoreTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/lobbystore
                  ${LOBBYSTORE_GENERATED_INCLUDE}/lobbystore
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${PROJECT_SOURCE_DIR}/host/include/hostkit.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/lobbystore/hostkit)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/docs/host-guide.md
  DESTINATION ${CMAKE_INSTALL_DOCDIR})

install(EXPORT lobbystoreTargets NAMESPACE lobbystore::
  DESTINATION ${LOBBYSTORE_CMAKE_DIR})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/lobbystoreConfig.cmake.in
  ${PROJECT_BINARY_DIR}/generated/lobbystoreConfig.cmake
  INSTALL_DESTINATION ${LOBBYSTORE_CMAKE_DIR})
# A new major version changes the host ABI.
write_basic_package_version_file(
  ${PROJECT_BINARY_DIR}/generated/lobbystoreConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/generated/lobbystoreConfig.cmake
              ${PROJECT_BINARY_DIR}/generated/lobbystoreConfigVersion.cmake
  DESTINATION ${LOBBYSTORE_CMAKE_DIR})

# The .pc files find their prefix from where they lie, so that the same
# files serve any install prefix and the packages.
if(NOT WIN32)
  set(pc_dir ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
  file(RELATIVE_PATH LOBBYSTORE_PC_PREFIX /root/${pc_dir} /root)
  string(REGEX REPLACE "/$" "" LOBBYSTORE_PC_PREFIX "${LOBBYSTORE_PC_PREFIX}")
  foreach(pc lobbystore lobbystore-hostkit)
    configure_file(${CMAKE_CURRENT_LIST_DIR}/${pc}.pc.in
      ${PROJECT_BINARY_DIR}/generated/${pc}.pc @ONLY)
    install(FILES ${PROJECT_BINARY_DIR}/generated/${pc}.pc DESTINATION ${pc_dir})
  endforeach()
endif()
