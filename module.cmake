# The restore module: its folders compile into one object library that the tests link
# directly, and into Restore.ZYX, which exports ZyPack and nothing else.
#
# The folders are layers, lowest first:
#   base       counted strings and numbers, file input/output, the journal's records and
#              byte order, window placement, diagnostics: only the porting layer below
#   host       the run context, the engine's calls, the ids of the module's resources
#   journal    the analysis of a journal into the operation index, its structures
#   integrate  the replay of the index into the database
#   backup     journal backups and their restoration, file choice, the last integration
#   ui         the window, its commands, the list, the dialogs
#   entry      ZyPack and the run: what builds the rest into a working module
# A folder includes the module's headers of its own and of the folders before it; of
# those after it only the faces below, which name nothing above host: the alerts, and
# the record through which the window shows the long operations. The build checks it
# (tools/check_layers.cmake) before it compiles any of the module.
set(ZY_MODULE_LAYERS base host journal integrate backup ui entry)
set(ZY_MODULE_FACES ui/alerts.h ui/long_operation.h)

set(ZY_MODULE_GLOBS "")
set(ZY_MODULE_HEADER_GLOBS "")
foreach(layer IN LISTS ZY_MODULE_LAYERS)
  list(APPEND ZY_MODULE_GLOBS ${CMAKE_SOURCE_DIR}/${layer}/*.cpp)
  list(APPEND ZY_MODULE_HEADER_GLOBS ${CMAKE_SOURCE_DIR}/${layer}/*.h)
endforeach()
file(GLOB ZY_MODULE_SOURCES CONFIGURE_DEPENDS ${ZY_MODULE_GLOBS})
file(GLOB ZY_MODULE_HEADERS CONFIGURE_DEPENDS ${ZY_MODULE_HEADER_GLOBS})

set(ZY_LAYERS_STAMP ${CMAKE_BINARY_DIR}/module_layers.checked)
add_custom_command(
  OUTPUT ${ZY_LAYERS_STAMP}
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_SOURCE_DIR} "-DLAYERS=${ZY_MODULE_LAYERS}"
          "-DFACES=${ZY_MODULE_FACES}" -DSTAMP=${ZY_LAYERS_STAMP} -P ${CMAKE_SOURCE_DIR}/tools/check_layers.cmake
  DEPENDS ${ZY_MODULE_SOURCES} ${ZY_MODULE_HEADERS} ${CMAKE_SOURCE_DIR}/tools/check_layers.cmake
  COMMENT "Checking the module's layers"
  VERBATIM)
add_custom_target(module_layers DEPENDS ${ZY_LAYERS_STAMP})

add_library(restore_core OBJECT ${ZY_MODULE_SOURCES})
add_dependencies(restore_core module_layers)
target_include_directories(restore_core PUBLIC
  ${CMAKE_SOURCE_DIR}/platform/include ${CMAKE_SOURCE_DIR})
set_target_properties(restore_core PROPERTIES
  CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
target_compile_options(restore_core PRIVATE -fno-exceptions)

add_library(restore_module SHARED $<TARGET_OBJECTS:restore_core>)
target_link_libraries(restore_module PRIVATE zyplatform)
set_target_properties(restore_module PROPERTIES
  OUTPUT_NAME "Restore.ZYX" PREFIX "" SUFFIX ""
  LINK_DEPENDS ${CMAKE_SOURCE_DIR}/entry/exports.map)
target_link_options(restore_module PRIVATE
  -Wl,--version-script=${CMAKE_SOURCE_DIR}/entry/exports.map)
# clang's sanitiser runtimes live in the program that loads the module, so the fuzz
# build leaves the module's sanitiser calls to be resolved there.
if(NOT ZY_FUZZ)
  target_link_options(restore_module PRIVATE -Wl,--no-undefined)
endif()
add_dependencies(restore_module module_resources)

# For the tests: the same objects as a static library.
add_library(restore_testlib STATIC $<TARGET_OBJECTS:restore_core>)
target_include_directories(restore_testlib PUBLIC
  ${CMAKE_SOURCE_DIR}/platform/include ${CMAKE_SOURCE_DIR})
target_link_libraries(restore_testlib PUBLIC zyplatform)
