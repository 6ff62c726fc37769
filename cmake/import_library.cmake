# Makes the Windows DLL's import library from its module-definition file.
# A 32-bit compiler calls a stdcall function by a decorated name
# (_ascii_serverSetNumColumn@8, from the size of its arguments) while the DLL
# exports the plain name; the import library maps the one onto the other.
# The sizes are read from the compiled objects, so they always match the
# code. Run with cmake -P:
#   -DNM= -DDLLTOOL= -DMACHINE=i386|i386:x86-64 -DDEF=plain.def
#   -DOBJECTS=a.obj|b.obj -DDLL_NAME=ascii_server.dll -DDECORATED_DEF= -DLIBRARY=
string(REPLACE "|" ";" OBJECTS "${OBJECTS}")
execute_process(COMMAND ${NM} --defined-only ${OBJECTS} OUTPUT_VARIABLE symbols RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${NM} could not read the objects")
endif()

file(STRINGS ${DEF} lines)
set(exports "")
foreach(line IN LISTS lines)
  if(NOT line MATCHES "^[ \t]+([A-Za-z_][A-Za-z0-9_]*)[ \t]+@([0-9]+)")
    continue()
  endif()
  set(name ${CMAKE_MATCH_1})
  set(ordinal ${CMAKE_MATCH_2})
  if(MACHINE STREQUAL "i386")
    if(NOT symbols MATCHES " T _${name}(@[0-9]+)\n")
      message(FATAL_ERROR "no stdcall symbol for ${name} in the objects")
    endif()
    string(APPEND exports "    ${name}${CMAKE_MATCH_1} @${ordinal}\n")
  else()
    if(NOT symbols MATCHES " T ${name}\n")
      message(FATAL_ERROR "no symbol ${name} in the objects")
    endif()
    string(APPEND exports "    ${name} @${ordinal}\n")
  endif()
endforeach()
file(WRITE ${DECORATED_DEF} "; The names a compiler calls, at the DLL's ordinals; made by the build.\nLIBRARY ${DLL_NAME}\nEXPORTS\n${exports}")
# --kill-at: the import entries name the plain exports.
execute_process(COMMAND ${DLLTOOL} -m ${MACHINE} -k -d ${DECORATED_DEF} -D ${DLL_NAME} -l ${LIBRARY}
  RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${DLLTOOL} could not make ${LIBRARY}")
endif()
