# Install and package: `cmake --install BUILD --prefix PREFIX` lays the program out as
#   PREFIX/bin/zyengine
#   PREFIX/lib/kelvarin-restore/   Restore.ZYX, Restore.rsrc, zyengine.rsrc, help/, and
#                                  the layer's libzyplatform.so and libzyplatform_sdl.so
#   PREFIX/share/doc/kelvarin-restore/   README.md, README.engine.md
#   PREFIX/share/kelvarin-restore/examples/demo.structure
# Everything is found relative to the program (zyengine looks for its module in
# ../lib/kelvarin-restore; the libraries' run paths are $ORIGIN-relative), so an
# installed tree may be moved anywhere. `cpack -G DEB` in the build folder makes a
# Debian package of the same tree (prefix /usr), its library dependencies worked out
# by dpkg-shlibdeps.
include(GNUInstallDirs)
set(ZY_INSTALL_LIBDIR lib/kelvarin-restore)

set_target_properties(zyengine PROPERTIES INSTALL_RPATH "$ORIGIN/../${ZY_INSTALL_LIBDIR}")
set_target_properties(zyplatform zyplatform_sdl restore_module PROPERTIES INSTALL_RPATH "$ORIGIN")

install(TARGETS zyengine RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS zyplatform zyplatform_sdl restore_module LIBRARY DESTINATION ${ZY_INSTALL_LIBDIR})
install(FILES ${ZY_BIN}/Restore.rsrc ${ZY_BIN}/zyengine.rsrc DESTINATION ${ZY_INSTALL_LIBDIR})
install(DIRECTORY ${ZY_BIN}/help DESTINATION ${ZY_INSTALL_LIBDIR})
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/kelvarin-restore)
install(FILES ${CMAKE_SOURCE_DIR}/engine/README.md DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/kelvarin-restore RENAME README.engine.md)
install(FILES ${CMAKE_SOURCE_DIR}/examples/demo.structure DESTINATION ${CMAKE_INSTALL_DATADIR}/kelvarin-restore/examples)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kelvarin-restore)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Restore module of the Kelvarin backup tool, with the zyengine stand-in engine")
set(CPACK_PACKAGE_CONTACT "Kelvarin Restore developers <restore@localhost>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
# The layer's libraries are the package's own, in its private folder.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/bin)
# Drawn text needs the DejaVu fonts; F1's help opens in the desktop's browser.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")
include(CPack)
