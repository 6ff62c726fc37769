# What a Windows host developer gets: the DLL, its module-definition file,
# an import library, the public header, the same four of the reader
# library, and a short text, installed flat into one folder and zipped by
# CPack (one archive per word size).
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(importMachine i386)
  set(archiveSystem win32)
else()
  set(importMachine i386:x86-64)
  set(archiveSystem win64)
endif()
find_program(MINGW_DLLTOOL ${MINGW_TRIPLET}-dlltool REQUIRED)

set(IMPORT_LIBRARY ${CMAKE_BINARY_DIR}/ascii_server.lib)
add_custom_command(
  OUTPUT ${IMPORT_LIBRARY} ${CMAKE_BINARY_DIR}/generated/ascii_server_calls.def
  COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DDLLTOOL=${MINGW_DLLTOOL} -DMACHINE=${importMachine}
          -DDEF=${PROJECT_SOURCE_DIR}/server/ascii_server.def
          "-DOBJECTS=$<JOIN:$<TARGET_OBJECTS:ascii_server>,|>"
          -DDLL_NAME=ascii_server.dll -DDECORATED_DEF=${CMAKE_BINARY_DIR}/generated/ascii_server_calls.def
          -DLIBRARY=${IMPORT_LIBRARY} -P ${PROJECT_SOURCE_DIR}/cmake/import_library.cmake
  DEPENDS ascii_server ${PROJECT_SOURCE_DIR}/server/ascii_server.def ${PROJECT_SOURCE_DIR}/cmake/import_library.cmake
  COMMENT "Making the import library ascii_server.lib"
  VERBATIM)
add_custom_target(import_library ALL DEPENDS ${IMPORT_LIBRARY})

# The reader's DLL gets its import library the same way.
set(READER_IMPORT_LIBRARY ${CMAKE_BINARY_DIR}/ascii_reader.lib)
add_custom_command(
  OUTPUT ${READER_IMPORT_LIBRARY} ${CMAKE_BINARY_DIR}/generated/ascii_reader_calls.def
  COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DDLLTOOL=${MINGW_DLLTOOL} -DMACHINE=${importMachine}
          -DDEF=${PROJECT_SOURCE_DIR}/reader/ascii_reader.def
          "-DOBJECTS=$<JOIN:$<TARGET_OBJECTS:ascii_reader>,|>"
          -DDLL_NAME=ascii_reader.dll -DDECORATED_DEF=${CMAKE_BINARY_DIR}/generated/ascii_reader_calls.def
          -DLIBRARY=${READER_IMPORT_LIBRARY} -P ${PROJECT_SOURCE_DIR}/cmake/import_library.cmake
  DEPENDS ascii_reader ${PROJECT_SOURCE_DIR}/reader/ascii_reader.def ${PROJECT_SOURCE_DIR}/cmake/import_library.cmake
  COMMENT "Making the import library ascii_reader.lib"
  VERBATIM)
add_custom_target(reader_import_library ALL DEPENDS ${READER_IMPORT_LIBRARY})

install(FILES $<TARGET_FILE:ascii_server> server/ascii_server.def ${IMPORT_LIBRARY} include/ascii_server.h
  DESTINATION .)
install(FILES $<TARGET_FILE:ascii_reader> reader/ascii_reader.def ${READER_IMPORT_LIBRARY} include/ascii_reader.h
  DESTINATION .)
# Its text, with the ordinal tables written from the two .def files.
set(ARCHIVE_README ${CMAKE_BINARY_DIR}/generated/README.txt)
add_custom_command(
  OUTPUT ${ARCHIVE_README}
  COMMAND ${CMAKE_COMMAND} -DMODE=readme -DIN=${PROJECT_SOURCE_DIR}/cmake/windows_archive.txt
          -DSERVER_DEF=${PROJECT_SOURCE_DIR}/server/ascii_server.def
          -DREADER_DEF=${PROJECT_SOURCE_DIR}/reader/ascii_reader.def -DOUT=${ARCHIVE_README}
          -P ${PROJECT_SOURCE_DIR}/cmake/export_table.cmake
  DEPENDS ${PROJECT_SOURCE_DIR}/cmake/windows_archive.txt ${PROJECT_SOURCE_DIR}/server/ascii_server.def
          ${PROJECT_SOURCE_DIR}/reader/ascii_reader.def ${PROJECT_SOURCE_DIR}/cmake/export_table.cmake
  COMMENT "Writing the archive's README.txt")
add_custom_target(archive_readme ALL DEPENDS ${ARCHIVE_README})
install(FILES ${ARCHIVE_README} DESTINATION .)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_FILE_NAME ascii_server-${PROJECT_VERSION}-${archiveSystem})
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
include(CPack)
