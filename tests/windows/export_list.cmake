# The calls of an export list (tests/exports/*.exports) as C++ initialisers
# for the Windows test hosts, one {"name", ordinal} a line:
#   cmake -DLIST=ascii_server.exports -DOUT=ascii_server_exports.inc -P export_list.cmake
file(STRINGS ${LIST} lines)
set(text "// Made from ${LIST}; do not edit.\n")
foreach(line IN LISTS lines)
  if(line MATCHES "^([0-9]+)[ \t]+([A-Za-z_][A-Za-z0-9_]*)")
    string(APPEND text "{\"${CMAKE_MATCH_2}\", ${CMAKE_MATCH_1}},\n")
  endif()
endforeach()
file(WRITE ${OUT}.new "${text}")
file(COPY_FILE ${OUT}.new ${OUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}.new)
