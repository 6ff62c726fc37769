# Renders the catalogue's entries (catalogue/entries.txt) into the two
# catalogue blocks: a C++ source for the Linux build (CPP_OUT) and a resource
# script for windres (RC_OUT). Both carry the same bytes: each text NUL-ended,
# an empty text ending the block.
#
# Layout of one text, every line ended by LF:
#   /*
#   CREATE TABLE <name>
#         (<column>   <type>[ NOT NULL],     first column: six spaces and "("
#          <column>   <type>[ NOT NULL],     others: seven spaces
#          <column>   <type>[ NOT NULL]      no comma on the last
#   );
#   */
# The column name is padded to the name field, 25 characters unless a
# "field N" on the table or the column line says otherwise.
#
# With TABLES_OUT it also writes, for hosts of our own, each table's name and
# its CREATE TABLE statement (the text without its comment lines), in
# catalogue order.
#
# Usage: cmake -DENTRIES=... -DCPP_OUT=... -DRC_OUT=... [-DTABLES_OUT=...]
#        -P render_catalogue.cmake

cmake_minimum_required(VERSION 3.20)

set(blockIds "")          # the blocks, in order
set(currentBlock "")
set(tableName "")
set(tableField 25)
set(columns "")           # the current table's columns: name|type|notNull|field

# Appends the current table's text, one line per list item, to the current block.
macro(finish_table)
  if(NOT tableName STREQUAL "")
    list(LENGTH columns columnTotal)
    if(columnTotal EQUAL 0)
      message(FATAL_ERROR "table ${tableName} has no columns")
    endif()
    set(text "/*" "CREATE TABLE ${tableName}")
    set(position 0)
    foreach(column IN LISTS columns)
      string(REPLACE "|" ";" parts "${column}")
      list(GET parts 0 columnName)
      list(GET parts 1 columnType)
      list(GET parts 2 notNull)
      list(GET parts 3 field)
      if(position EQUAL 0)
        set(line "      (")
      else()
        set(line "       ")
      endif()
      string(LENGTH "${columnName}" nameLength)
      math(EXPR room "${field} - ${nameLength}")
      if(room LESS 2)
        message(FATAL_ERROR "${tableName}.${columnName} leaves fewer than two spaces in a field of ${field}")
      endif()
      string(REPEAT " " ${room} padding)
      string(APPEND line "${columnName}${padding}${columnType}")
      if(notNull)
        string(APPEND line " NOT NULL")
      endif()
      math(EXPR position "${position} + 1")
      if(position LESS columnTotal)
        string(APPEND line ",")
      endif()
      list(APPEND text "${line}")
    endforeach()
    # A semicolon would split a CMake list: it stands as <semicolon> until written.
    list(APPEND text ")<semicolon>" "*/")
    foreach(line IN LISTS text)
      if(NOT line MATCHES "^([A-Z0-9_(), /*]|<semicolon>)*$")
        message(FATAL_ERROR "${tableName}: a byte the catalogue does not allow in '${line}'")
      endif()
    endforeach()
    string(REPLACE ";" "|" joined "${text}")
    list(APPEND block_${currentBlock} "${joined}")
  endif()
  set(tableName "")
  set(tableField 25)
  set(columns "")
endmacro()

file(STRINGS "${ENTRIES}" lines)
foreach(raw IN LISTS lines)
  string(REGEX REPLACE "#.*$" "" line "${raw}")
  string(STRIP "${line}" line)
  if(line STREQUAL "")
    continue()
  endif()
  separate_arguments(words UNIX_COMMAND "${line}")
  list(GET words 0 first)
  list(LENGTH words wordCount)
  if(first STREQUAL "block")
    finish_table()
    list(GET words 1 currentBlock)
    list(APPEND blockIds ${currentBlock})
    set(block_${currentBlock} "")
  elseif(first STREQUAL "table")
    finish_table()
    list(GET words 1 tableName)
    if(wordCount EQUAL 4)
      list(GET words 3 tableField)
    endif()
  else()
    if(tableName STREQUAL "" OR wordCount LESS 2)
      message(FATAL_ERROR "entries: a column outside a table: '${raw}'")
    endif()
    list(GET words 1 columnType)
    string(FIND "${line}" " NOT NULL" found)
    set(notNull 0)
    if(found GREATER -1)
      set(notNull 1)
    endif()
    set(field ${tableField})
    list(FIND words "field" fieldAt)
    if(fieldAt GREATER -1)
      math(EXPR valueAt "${fieldAt} + 1")
      list(GET words ${valueAt} field)
    endif()
    list(APPEND columns "${first}|${columnType}|${notNull}|${field}")
  endif()
endforeach()
finish_table()

# The C++ source: each text as string pieces, a "\0" piece after it; the
# literal's own NUL is the empty text that ends the block.
set(cpp "// Generated from catalogue/entries.txt by cmake/render_catalogue.cmake; do not edit.\n")
string(APPEND cpp "#include \"catalogue/catalogue_ids.h\"\n#include \"platform/linux/resources.h\"\n\n")
set(rc "// Generated from catalogue/entries.txt by cmake/render_catalogue.cmake; do not edit.\n")
string(APPEND rc "#include \"catalogue/catalogue_ids.h\"\n\nLANGUAGE 9, 1 // English (United States), 1033\n\n")
set(table "")
set(tables "// Generated from catalogue/entries.txt by cmake/render_catalogue.cmake; do not edit.\n")
string(APPEND tables "#include \"tools/ascii_export/catalogue_tables.h\"\n\nconst CatalogueTable catalogueTables[] = {\n")
set(blockNumber 0)
foreach(id IN LISTS blockIds)
  math(EXPR blockNumber "${blockNumber} + 1")
  string(APPEND cpp "static const char block${id}[] =\n")
  string(APPEND rc "CATALOGUE_BLOCK_${blockNumber} RCDATA\nBEGIN\n")
  foreach(text IN LISTS block_${id})
    string(REPLACE "|" ";" textLines "${text}")
    list(GET textLines 1 createLine)
    string(REPLACE "CREATE TABLE " "" name "${createLine}")
    string(APPEND tables "    {\"${name}\",\n")
    foreach(line IN LISTS textLines)
      string(REPLACE "<semicolon>" ";" line "${line}")
      string(APPEND cpp "    \"${line}\\n\"\n")
      string(APPEND rc "    \"${line}\\n\",\n")
      if(NOT line STREQUAL "/*" AND NOT line STREQUAL "*/")
        string(APPEND tables "     \"${line}\\n\"\n")
      endif()
    endforeach()
    string(APPEND tables "    },\n")
    string(APPEND cpp "    \"\\0\"\n")
    string(APPEND rc "    \"\\0\",\n")
  endforeach()
  string(APPEND cpp "    ;\n\n")
  string(APPEND rc "    \"\\0\"\nEND\n\n")
  string(APPEND table "    {10, CATALOGUE_BLOCK_${blockNumber}, 1033, (const unsigned char *)block${id}, sizeof block${id}},\n")
endforeach()
string(APPEND cpp "static const BuiltInResource resources[] = {\n${table}};\n\n")
string(APPEND cpp "const BuiltInResource *const builtInResources = resources;\n")
string(APPEND cpp "const uint32_t builtInResourceCount = sizeof resources / sizeof resources[0];\n")

string(APPEND tables "};\n")

if(TABLES_OUT)
  file(WRITE "${TABLES_OUT}.new" "${tables}")
  file(COPY_FILE "${TABLES_OUT}.new" "${TABLES_OUT}" ONLY_IF_DIFFERENT)
  file(REMOVE "${TABLES_OUT}.new")
endif()
file(WRITE "${CPP_OUT}.new" "${cpp}")
file(WRITE "${RC_OUT}.new" "${rc}")
file(COPY_FILE "${CPP_OUT}.new" "${CPP_OUT}" ONLY_IF_DIFFERENT)
file(COPY_FILE "${RC_OUT}.new" "${RC_OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${CPP_OUT}.new" "${RC_OUT}.new")
