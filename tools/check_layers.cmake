# The include check of the module's layers, run by the build before the module is
# compiled (module.cmake) and on its own:
#   cmake -DSOURCE_DIR=. -DLAYERS="base;host;journal;integrate;backup;ui;entry"
#         -DFACES="ui/alerts.h;ui/long_operation.h" [-DSTAMP=FILE] -P tools/check_layers.cmake
#
# LAYERS are the module's folders, lowest first. A file of a folder may include the
# module's headers of its own folder and of the folders before it, never of one after
# it; the only exceptions are the FACES, headers of a higher folder written for the
# folders above host to call (the alerts and the record of the long operations), which
# name nothing of the module above host. An include that climbs out of its folder ("../")
# is refused as well. Every break is listed with its file and line, and the check
# fails; without any, STAMP (when given) is written for the build to know it passed.
cmake_minimum_required(VERSION 3.20)

foreach(var SOURCE_DIR LAYERS)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "check_layers: ${var} is not set")
  endif()
endforeach()

get_filename_component(SOURCE_DIR ${SOURCE_DIR} ABSOLUTE)
set(breaks "")
set(checked 0)
list(FIND LAYERS host host_rank)
list(JOIN LAYERS " < " order)
list(JOIN FACES ", " faces)

foreach(layer IN LISTS LAYERS)
  list(FIND LAYERS ${layer} rank)
  file(GLOB files ${SOURCE_DIR}/${layer}/*.cpp ${SOURCE_DIR}/${layer}/*.h)
  foreach(path IN LISTS files)
    math(EXPR checked "${checked} + 1")
    file(RELATIVE_PATH name ${SOURCE_DIR} ${path})
    list(FIND FACES ${name} face)
    # The file's lines as a list: its semicolons, brackets and backslashes stand aside
    # first, since a list would part at the one and join lines across the others.
    file(READ ${path} content)
    string(REPLACE "\\" "<backslash>" content "${content}")
    string(REPLACE ";" "<semicolon>" content "${content}")
    string(REPLACE "[" "<open>" content "${content}")
    string(REPLACE "]" "<close>" content "${content}")
    string(REPLACE "\n" ";" lines "${content}")
    set(number 0)
    foreach(line IN LISTS lines)
      math(EXPR number "${number} + 1")
      if(NOT line MATCHES "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\"")
        continue()
      endif()
      set(included ${CMAKE_MATCH_1})
      if(included MATCHES "\\.\\./")
        list(APPEND breaks "${name}:${number}: includes ${included}, which climbs out of its folder")
        continue()
      endif()
      if(NOT included MATCHES "^([^/]+)/")
        continue()   # the layer's own headers (zp_*.h) and the standard library's
      endif()
      list(FIND LAYERS ${CMAKE_MATCH_1} target)
      if(target EQUAL -1)
        continue()
      endif()
      if(face GREATER -1 AND target GREATER host_rank)
        list(APPEND breaks "${name}:${number}: includes ${included}: a face for the lower layers names nothing above host")
      elseif(target GREATER rank)
        # A face serves the layers that tell the operator things, above host; the base
        # and host need nothing but the layer and each other.
        list(FIND FACES ${included} allowed)
        if(allowed EQUAL -1 OR NOT rank GREATER host_rank)
          list(APPEND breaks "${name}:${number}: includes ${included}, of a higher layer")
        endif()
      endif()
    endforeach()
  endforeach()
endforeach()

if(checked EQUAL 0)
  message(FATAL_ERROR "check_layers: no file of the module under ${SOURCE_DIR} (${LAYERS})")
endif()
if(breaks)
  list(JOIN breaks "\n  " text)
  message(FATAL_ERROR "The module's layers are broken: a folder includes a higher one.\n  ${text}\n"
                      "The order, lowest first: ${order}. Of a higher folder, the folders above host "
                      "may include only ${faces}.")
endif()
if(DEFINED STAMP)
  file(WRITE ${STAMP} "${checked} files keep the order ${order}\n")
endif()
