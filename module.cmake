# The restore module: its folders compile into one object library that the tests link
# directly, and into Restore.ZYX, which exports ZyPack and nothing else.
file(GLOB ZY_MODULE_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/host/*.cpp
  ${CMAKE_SOURCE_DIR}/journal/*.cpp
  ${CMAKE_SOURCE_DIR}/integrate/*.cpp
  ${CMAKE_SOURCE_DIR}/backup/*.cpp
  ${CMAKE_SOURCE_DIR}/ui/*.cpp)

add_library(restore_core OBJECT ${ZY_MODULE_SOURCES})
target_include_directories(restore_core PUBLIC
  ${CMAKE_SOURCE_DIR}/platform/include ${CMAKE_SOURCE_DIR})
set_target_properties(restore_core PROPERTIES
  CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
target_compile_options(restore_core PRIVATE -fno-exceptions)

add_library(restore_module SHARED $<TARGET_OBJECTS:restore_core>)
target_link_libraries(restore_module PRIVATE zyplatform)
set_target_properties(restore_module PROPERTIES
  OUTPUT_NAME "Restore.ZYX" PREFIX "" SUFFIX ""
  LINK_DEPENDS ${CMAKE_SOURCE_DIR}/host/exports.map)
target_link_options(restore_module PRIVATE
  -Wl,--version-script=${CMAKE_SOURCE_DIR}/host/exports.map)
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
