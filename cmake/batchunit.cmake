# Writes one compile unit for a batch of program sources (cmake -P, at build time):
#   cmake -DOUTPUT=<unit> -DROOT=<source folder> -DSOURCES=<a;b;...> -P batchunit.cmake
# SOURCES are paths below ROOT. Every header the sources include comes first, outside any
# namespace; then each source follows inside a namespace of its own ("<name>_unit"), so helpers
# of the same name in two sources stay apart and each main becomes <name>_unit::main, which the
# program of that source calls. A source's own moc file stays where it includes it, inside.
cmake_minimum_required(VERSION 3.25)
set(_headers "")
set(_bodies "")
foreach(_src IN LISTS SOURCES)
  file(STRINGS "${ROOT}/${_src}" _lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"][^>\"]+[>\"]")
  foreach(_line IN LISTS _lines)
    string(STRIP "${_line}" _line)
    if(NOT _line MATCHES "\\.moc\"$")
      list(APPEND _headers "${_line}")
    endif()
  endforeach()
  get_filename_component(_name "${_src}" NAME_WE)
  string(APPEND _bodies "namespace ${_name}_unit {\n#include \"${_src}\"\n}\n")
endforeach()
list(REMOVE_DUPLICATES _headers)
list(JOIN _headers "\n" _headers)
set(_text "// Generated from the sources of this batch; see cmake/batchunit.cmake.\n${_headers}\n\n${_bodies}")
# Left untouched when nothing changed.
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" _old)
  if(_old STREQUAL _text)
    return()
  endif()
endif()
file(WRITE "${OUTPUT}" "${_text}")
