# What `cmake --install` puts into a prefix on Linux: the public header, the
# shared library with its soname, ascii-export, a CMake package giving the
# imported target ascii_server::ascii_server, and a pkg-config file.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set_target_properties(ascii_server PROPERTIES
  VERSION ${PROJECT_VERSION}
  SOVERSION ${PROJECT_VERSION_MAJOR})
# ascii-export finds the library beside it in the prefix, wherever the
# prefix is unpacked.
file(RELATIVE_PATH libraryFromPrograms ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR})
set_target_properties(ascii-export ascii-import PROPERTIES INSTALL_RPATH "$ORIGIN/${libraryFromPrograms}")

install(TARGETS ascii_server EXPORT ascii_serverTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES include/ascii_server.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(TARGETS ascii-export ascii-import ascii_reader RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}) # ascii-import runs on the reader library

set(packageDir ${CMAKE_INSTALL_LIBDIR}/cmake/ascii_server)
install(EXPORT ascii_serverTargets NAMESPACE ascii_server:: DESTINATION ${packageDir})
configure_package_config_file(cmake/ascii_serverConfig.cmake.in
  ${CMAKE_BINARY_DIR}/generated/ascii_serverConfig.cmake INSTALL_DESTINATION ${packageDir})
# Hosts built against 2.x run with every later 2.x: the soname's rule.
write_basic_package_version_file(${CMAKE_BINARY_DIR}/generated/ascii_serverConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/generated/ascii_serverConfig.cmake
              ${CMAKE_BINARY_DIR}/generated/ascii_serverConfigVersion.cmake
        DESTINATION ${packageDir})

# The pkg-config file names its prefix relative to itself, so that an
# unpacked tarball works where it lies.
file(RELATIVE_PATH prefixFromPkgConfig ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" prefixFromPkgConfig "${prefixFromPkgConfig}")
configure_file(cmake/ascii_server.pc.in ${CMAKE_BINARY_DIR}/generated/ascii_server.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/generated/ascii_server.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
