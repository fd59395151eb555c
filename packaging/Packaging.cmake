# Installation where a Linux desktop finds the program, and a Debian package.
#
#   cmake --install build --prefix /usr/local     # bin/, share/: applications/, icons/, man/, metainfo/, doc/
#   (cd build && cpack -G DEB)                    # panorama_<version>_<arch>.deb, the same from any clone
#
# The icons are the program's MAINICON (src/Panorama.ico) drawn at the desktop's
# sizes by tools/make_icon.py.
if(NOT TARGET panorama)
  return()
endif()

include(GNUInstallDirs)
find_program(PANORAMA_GZIP gzip REQUIRED)

set(PANORAMA_MAINTAINER "The Panorama developers <panorama@example.org>"
    CACHE STRING "Maintainer of the Debian package, as \"Name <address>\"")
set(PANORAMA_SCREENSHOT_URL "https://example.org/panorama/screenshot.png"
    CACHE STRING "Web address of docs/screenshot.png, which software centres show")
set(PANORAMA_HOMEPAGE_URL "https://example.org/panorama/"
    CACHE STRING "Web address of the program's home page, which software centres link to")

# Debian's changelog names the version it describes; a release that forgets
# to add its entry would ship the previous one's. An edited changelog
# configures the build again.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/changelog)
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/changelog latest_entry LIMIT_COUNT 1)
if(NOT latest_entry MATCHES "^panorama \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog begins with \"${latest_entry}\": add an entry for ${PROJECT_VERSION}")
endif()
# Its date is the release's, written as 2026-12-18 in the manual page and the
# AppStream metadata.
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/changelog latest_trailer REGEX "^ -- " LIMIT_COUNT 1)
if(NOT latest_trailer MATCHES ", ([0-9]?[0-9]) (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) ([0-9][0-9][0-9][0-9]) ")
  message(FATAL_ERROR "packaging/changelog: no date in \"${latest_trailer}\"")
endif()
set(year ${CMAKE_MATCH_3})
set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
list(FIND months ${CMAKE_MATCH_2} month)
math(EXPR month "101 + ${month}")  # 101 to 112: two digits after the 1
math(EXPR day "100 + ${CMAKE_MATCH_1}")
string(SUBSTRING ${month} 1 2 month)
string(SUBSTRING ${day} 1 2 day)
set(PANORAMA_RELEASE_DATE ${year}-${month}-${day})
# The same moment in seconds since 1970 is the time of every file in the
# package (below).
string(REGEX REPLACE "^ -- .*>  " "" latest_time "${latest_trailer}")
execute_process(COMMAND date --utc --date "${latest_time}" +%s
  OUTPUT_VARIABLE PANORAMA_RELEASE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT PANORAMA_RELEASE_EPOCH MATCHES "^[0-9]+$")
  message(FATAL_ERROR "packaging/changelog: cannot read the time \"${latest_time}\" (date: ${status})")
endif()

# Files the package holds compressed, as Debian wants documentation: best
# compression, no name or time stamp inside. panorama_gzip(<file> <name>)
# makes packaging/<name>.gz in the build folder.
set(packaging_build ${CMAKE_CURRENT_BINARY_DIR}/packaging)
function(panorama_gzip file name)
  add_custom_command(
    OUTPUT ${packaging_build}/${name}.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${file} ${packaging_build}/${name}
    COMMAND ${PANORAMA_GZIP} -9nf ${packaging_build}/${name}
    DEPENDS ${file}
    VERBATIM)
endfunction()
panorama_gzip(${CMAKE_CURRENT_LIST_DIR}/changelog changelog)
# The manual page, readable from the build folder as `man build/panorama.1`.
configure_file(${CMAKE_CURRENT_LIST_DIR}/panorama.1.in ${CMAKE_CURRENT_BINARY_DIR}/panorama.1 @ONLY)
panorama_gzip(${CMAKE_CURRENT_BINARY_DIR}/panorama.1 panorama.1)
add_custom_target(packaging_files ALL DEPENDS ${packaging_build}/changelog.gz ${packaging_build}/panorama.1.gz)
# Whatever builds the program, such as the run command, builds them too, so
# that the installation and the package can follow straight after it.
add_dependencies(panorama packaging_files)

# The AppStream metadata, under the name of its component id.
# panorama_xml_text(<variable> <text>): the text as XML element content.
function(panorama_xml_text variable text)
  string(REPLACE "&" "&amp;" text "${text}")
  string(REPLACE "<" "&lt;" text "${text}")
  set(${variable} "${text}" PARENT_SCOPE)
endfunction()
panorama_xml_text(PANORAMA_SCREENSHOT_XML "${PANORAMA_SCREENSHOT_URL}")
panorama_xml_text(PANORAMA_HOMEPAGE_XML "${PANORAMA_HOMEPAGE_URL}")
set(metainfo ${packaging_build}/org.example.panorama.metainfo.xml)
configure_file(${CMAKE_CURRENT_LIST_DIR}/panorama.metainfo.xml.in ${metainfo} @ONLY)

install(TARGETS panorama RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_CURRENT_LIST_DIR}/panorama.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
foreach(size 16 32 48 64 128 256)
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/icons/${size}x${size}/panorama.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
install(FILES ${packaging_build}/panorama.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${metainfo} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/copyright ${packaging_build}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_PACKAGE_NAME panorama)
set(CPACK_PACKAGE_VENDOR "The Panorama developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Viewer that scrolls one wide picture sideways")
set(CPACK_PACKAGE_DESCRIPTION_FILE ${CMAKE_CURRENT_LIST_DIR}/description.txt)
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_INSTALL_DIRECTORY panorama)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${PANORAMA_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
# The dependencies are read from the program's shared libraries (dpkg-shlibdeps):
# the Qt 6 runtime packages and the C and C++ runtimes.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The toolkit's Wayland platform is a plug-in, which the program does not link
# and shlibdeps therefore never names. From Qt 6.8 on, the release's
# qt6-wayland also carries the toolkit's GNOME-style window frame, which the
# toolkit picks by itself on GNOME; without the package the program runs on
# X11 (XWayland) there. Where the frame is missing, as in Qt 6.4's package,
# GNOME's own X11 frame looks more like the desktop than the toolkit's.
if(Qt6_VERSION VERSION_GREATER_EQUAL 6.8)
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS qt6-wayland)
endif()
# The same commit packages alike, wherever and whenever it is built: the
# program holds no build folder (see the compile options), cpack's archives
# give every file and member the owner root, in the order of their names,
# and the time of SOURCE_DATE_EPOCH as cpack finds it, or else of the
# changelog's latest entry; the modes do not follow the packager's umask.
configure_file(${CMAKE_CURRENT_LIST_DIR}/ReleaseTime.cmake.in ${packaging_build}/ReleaseTime.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${packaging_build}/ReleaseTime.cmake)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/FolderModes.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/MemberModes.cmake)
include(CPack)
