# The Debian package: `cpack` in a build folder (scripts/build-deb: a release
# build with Debian's hardening flags) makes tilewave_<version>_<architecture>.deb
# from what `cmake --install` puts in place, under /usr whatever the build's
# own install prefix.
set(TILEWAVE_MAINTAINER "the tilewave authors <authors@tilewave.invalid>"
    CACHE STRING "The Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tilewave)
set(CPACK_PACKAGE_VENDOR "the tilewave authors")
set(CPACK_PACKAGE_CONTACT "${TILEWAVE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "scrolling grid of framed tiles with an animated pattern")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The architecture of the programs, not of the machine that packs them:
# arm64 for a cross build for 64-bit ARM (dpkg-shlibdeps finds the arm64
# libraries that match the programs among the multiarch ones).
if(CMAKE_CROSSCOMPILING)
  if(CMAKE_SYSTEM_PROCESSOR STREQUAL aarch64)
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
  else()
    message(FATAL_ERROR "no Debian architecture known for ${CMAKE_SYSTEM_PROCESSOR}")
  endif()
endif()
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TILEWAVE_MAINTAINER}")
# graphics, not games: Debian keeps games in /usr/games, and both programs
# belong in /usr/bin.
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# tilewave-screensaver is a hack for xscreensaver, and the rest works without it.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS xscreensaver)
# The extended description, below the summary that CPack puts first; an
# empty line parts the paragraphs.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "tilewave is a full-screen VGA graphics effect: a 4 x 4 grid of tiles,
each outlined by a white frame and filled with an animated interference
pattern, drifting up and to the left with wrap-around, 320 x 200 through a
grey palette at the 70.086 Hz refresh of VGA mode 13h, shown at 4:3 until a
key is pressed.

tilewave-capture renders the same frames without a display and writes them
as PNG, animated GIF, MP4, WebM or Matroska video, a YUV4MPEG2 stream or raw
palette indices.

tilewave-screensaver shows the effect as a screensaver of xscreensaver.")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# What Debian asks of every package and CPack leaves out: the changelog and
# the copyright file, and man pages compressed with gzip -9n. Done in the
# staging folder just before the archive is made.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/debian_files.cmake)
set(TILEWAVE_PACKAGING_DIR ${CMAKE_CURRENT_SOURCE_DIR}/packaging)
set(CPACK_TILEWAVE_PACKAGING_DIR ${TILEWAVE_PACKAGING_DIR})
set(CPACK_TILEWAVE_DOCDIR ${CMAKE_INSTALL_DOCDIR})
set(CPACK_TILEWAVE_MANDIR ${CMAKE_INSTALL_MANDIR})
set(CPACK_TILEWAVE_STRIP ${CMAKE_STRIP}) # the programs' own architecture's strip
include(CPack)
