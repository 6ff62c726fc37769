# What `cmake --install` puts into a prefix on Linux: the public header, the
# shared library with its soname, ascii-export and ascii-import (when the
# tools are built), a CMake package giving the imported target
# ascii_server::ascii_server, and a pkg-config file; the same for the reader.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set_target_properties(ascii_server PROPERTIES
  VERSION ${PROJECT_VERSION}
  SOVERSION ${PROJECT_VERSION_MAJOR})
# ascii-export finds the library beside it in the prefix, wherever the
# prefix is unpacked.
if(ASCII_SERVER_BUILD_TOOLS)
  file(RELATIVE_PATH libraryFromPrograms ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR})
  set_target_properties(ascii-export ascii-import PROPERTIES INSTALL_RPATH "$ORIGIN/${libraryFromPrograms}")
endif()

install(TARGETS ascii_server EXPORT ascii_serverTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES include/ascii_server.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
if(ASCII_SERVER_BUILD_TOOLS)
  install(TARGETS ascii-export ascii-import RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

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

# The reader library: its header, libascii_reader.so.1 with its links, and
# a CMake package and a pkg-config file of its own, since it has its own
# version and soname and a host may take it without the export library:
# find_package(ascii_reader 1) gives ascii_reader::ascii_reader.
install(TARGETS ascii_reader EXPORT ascii_readerTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES include/ascii_reader.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
set(readerPackageDir ${CMAKE_INSTALL_LIBDIR}/cmake/ascii_reader)
install(EXPORT ascii_readerTargets NAMESPACE ascii_reader:: DESTINATION ${readerPackageDir})
configure_package_config_file(cmake/ascii_readerConfig.cmake.in
  ${CMAKE_BINARY_DIR}/generated/ascii_readerConfig.cmake INSTALL_DESTINATION ${readerPackageDir})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/generated/ascii_readerConfigVersion.cmake
  VERSION ${ASCII_READER_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/generated/ascii_readerConfig.cmake
              ${CMAKE_BINARY_DIR}/generated/ascii_readerConfigVersion.cmake
        DESTINATION ${readerPackageDir})
file(RELATIVE_PATH readerPrefixFromPkgConfig ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" readerPrefixFromPkgConfig "${readerPrefixFromPkgConfig}")
configure_file(cmake/ascii_reader.pc.in ${CMAKE_BINARY_DIR}/generated/ascii_reader.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/generated/ascii_reader.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
