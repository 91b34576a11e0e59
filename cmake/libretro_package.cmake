# The libretro core's install rules and its own Debian package,
# libretro-tilewave_<version>_<architecture>.deb, laid out as Debian's
# libretro-* packages are: the core in lib/<triplet>/libretro, its info file
# where libretro-core-info keeps the others. The rules are the component
# libretro, left out of a plain `cmake --install` and of the tilewave
# package; `cpack --config CPackLibretroConfig.cmake` packs it alone, with
# the tilewave package's settings otherwise.
if(CMAKE_LIBRARY_ARCHITECTURE)
  set(TILEWAVE_LIBRETRO_DIR lib/${CMAKE_LIBRARY_ARCHITECTURE}/libretro)
else()
  set(TILEWAVE_LIBRETRO_DIR ${CMAKE_INSTALL_LIBDIR}/libretro)
endif()
install(TARGETS tilewave_libretro LIBRARY DESTINATION ${TILEWAVE_LIBRETRO_DIR}
        COMPONENT libretro EXCLUDE_FROM_ALL)
install(FILES programs/libretro/tilewave_libretro.info DESTINATION ${CMAKE_INSTALL_DATADIR}/libretro/info
        COMPONENT libretro EXCLUDE_FROM_ALL)
configure_file(packaging/tilewave.libretro.metainfo.xml.in
               metainfo/${TILEWAVE_APPSTREAM_ID}.libretro.metainfo.xml @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/metainfo/${TILEWAVE_APPSTREAM_ID}.libretro.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT libretro EXCLUDE_FROM_ALL)
install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/libretro-tilewave
        COMPONENT libretro EXCLUDE_FROM_ALL)

file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/CPackLibretroConfig.cmake @ONLY CONTENT [=[
# libretro-tilewave: the tilewave package's settings, the libretro component.
include("@PROJECT_BINARY_DIR@/CPackConfig.cmake")
set(CPACK_PACKAGE_NAME libretro-tilewave)
set(CPACK_INSTALL_CMAKE_PROJECTS "@PROJECT_BINARY_DIR@;tilewave;libretro;/")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "libretro core of tilewave, the VGA tile effect")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "tilewave is a full-screen VGA graphics effect: a 4 x 4 grid of tiles,
each outlined by a white frame and filled with an animated interference
pattern, drifting up and to the left with wrap-around, 320 x 200 through a
grey palette at the 70.086 Hz refresh of VGA mode 13h.

This package holds it as a libretro core for RetroArch, which runs it
without content: any key or button of the first pad ends it.")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "retroarch | libretro-frontend")
unset(CPACK_DEBIAN_PACKAGE_SUGGESTS)
set(CPACK_TILEWAVE_DOCDIR share/doc/libretro-tilewave)
set(CPACK_TILEWAVE_LIBRETRO_DIR "@TILEWAVE_LIBRETRO_DIR@")
set(CPACK_PRE_BUILD_SCRIPTS "@PROJECT_SOURCE_DIR@/cmake/libretro_debian_files.cmake")
set(CPACK_OUTPUT_CONFIG_FILE "@PROJECT_BINARY_DIR@/CPackLibretroConfig.cmake")
]=])
