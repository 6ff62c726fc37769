# The Linux release archives, made by CPack from what `cmake --install`
# puts into a prefix: a tarball that works wherever it is unpacked, and a
# Debian package installed under /usr.
set(CPACK_PACKAGE_NAME ascii-server)
set(CPACK_PACKAGE_VENDOR "the ascii_server developers")
# The Debian package needs a maintainer: the team, by name; it has no
# address to give.
set(CPACK_PACKAGE_CONTACT "ascii_server developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Table export library and its reader: streams a host's tables into comma-separated text files, and reads them back")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_GENERATOR TGZ DEB)
set(CPACK_PACKAGE_FILE_NAME ascii-server-${PROJECT_VERSION}-linux-${CMAKE_SYSTEM_PROCESSOR})
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON) # libc, libstdc++ and SQLite, from the binaries
# A shlibs file for packages built against it, and ldconfig run on install
# and removal.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/packaging_per_generator.cmake)
include(CPack)
