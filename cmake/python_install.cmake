# The Python package's installation, and what the wheel takes from the
# build (python/setup.py). Included from python/CMakeLists.txt once the
# module's target exists.

# Every file of the source package rides along: the .py files, the type
# hints (.pyi) and the py.typed marker, whichever part of the package adds
# them; the build tree gets the ones python/CMakeLists.txt does not copy.
file(GLOB ASCII_PYTHON_PACKAGE_FILES CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}/ascii_server
  ${CMAKE_CURRENT_SOURCE_DIR}/ascii_server/*.py
  ${CMAKE_CURRENT_SOURCE_DIR}/ascii_server/*.pyi
  ${CMAKE_CURRENT_SOURCE_DIR}/ascii_server/py.typed)
foreach(file ${ASCII_PYTHON_PACKAGE_FILES})
  if(NOT file IN_LIST ASCII_PYTHON_FILES)
    configure_file(ascii_server/${file} ${ASCII_PYTHON_DIR}/${file} COPYONLY)
  endif()
endforeach()

# Where the package goes under the prefix: the interpreter's own
# site-packages relative to its data prefix. For Debian's python that is
# lib/python3.11/dist-packages, which it searches under /usr/local (on
# sys.path) and under /usr (the Debian package's prefix). Debian's
# Python3_SITEARCH, lib/python3/dist-packages, is searched under /usr
# only, so an install into /usr/local would not be found.
if(NOT DEFINED ASCII_SERVER_PYTHON_DIR)
  execute_process(
    COMMAND ${Python3_EXECUTABLE} -c
      "import os, sysconfig; print(os.path.relpath(sysconfig.get_path('platlib'), sysconfig.get_path('data')))"
    OUTPUT_VARIABLE pythonSiteDir OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE pythonSiteFailed)
  if(pythonSiteFailed OR pythonSiteDir STREQUAL "" OR IS_ABSOLUTE "${pythonSiteDir}" OR pythonSiteDir MATCHES "^\\.\\.")
    set(pythonSiteDir lib/python${Python3_VERSION_MAJOR}.${Python3_VERSION_MINOR}/site-packages)
  endif()
  set(ASCII_SERVER_PYTHON_DIR ${pythonSiteDir} CACHE STRING
    "Where the Python package is installed, relative to the prefix (the interpreter's site-packages)")
endif()
set(pythonPackageDir ${ASCII_SERVER_PYTHON_DIR}/ascii_server)

# The installed module finds the installed libraries from where it lies,
# wherever the prefix is moved, as ascii-export does.
file(RELATIVE_PATH libraryFromPackage ${CMAKE_INSTALL_PREFIX}/${pythonPackageDir} ${CMAKE_INSTALL_FULL_LIBDIR})
string(REGEX REPLACE "/$" "" libraryFromPackage "${libraryFromPackage}")
set_target_properties(_ascii_server PROPERTIES INSTALL_RPATH "$ORIGIN/${libraryFromPackage}")
install(TARGETS _ascii_server LIBRARY DESTINATION ${pythonPackageDir} COMPONENT python)
list(TRANSFORM ASCII_PYTHON_PACKAGE_FILES PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/ascii_server/)
install(FILES ${ASCII_PYTHON_PACKAGE_FILES} DESTINATION ${pythonPackageDir} COMPONENT python)

# The wheel's binaries, named for python/setup.py: the module and the two
# libraries by their sonames (libascii_server.so.2, libascii_reader.so.1),
# one path a line.
file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/python/wheel_binaries.txt
  CONTENT "$<TARGET_FILE:_ascii_server>\n$<TARGET_SONAME_FILE:ascii_server>\n$<TARGET_SONAME_FILE:ascii_reader>\n")
