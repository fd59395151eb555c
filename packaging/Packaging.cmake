# Installation where a Linux desktop finds the program, and a Debian package.
#
#   cmake --install build --prefix /usr/local     # bin/, share/applications/, share/icons/
#   (cd build && cpack -G DEB)                    # panorama_<version>_<arch>.deb
#
# The icons are the program's MAINICON (src/Panorama.ico) drawn at the desktop's
# sizes by tools/make_icon.py.
if(NOT TARGET panorama)
  return()
endif()

include(GNUInstallDirs)
install(TARGETS panorama RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_CURRENT_LIST_DIR}/panorama.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
foreach(size 16 32 48 64 128 256)
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/icons/${size}x${size}/panorama.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()

set(CPACK_PACKAGE_NAME panorama)
set(CPACK_PACKAGE_VENDOR "Panorama developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Viewer that scrolls one wide picture sideways")
set(CPACK_PACKAGE_INSTALL_DIRECTORY panorama)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Panorama developers <panorama@localhost>")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
# The dependencies are read from the program's shared libraries (dpkg-shlibdeps):
# the Qt 6 runtime packages and the C and C++ runtimes.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
