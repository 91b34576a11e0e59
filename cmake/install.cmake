# What `cmake --install` puts in place besides the two programs: the man
# pages, the desktop entry, the AppStream metainfo, the icons (drawn at build
# time by tilewave-icon), the README and the licence, and the screensaver
# where xscreensaver looks for its hacks, with its settings file.
include(GNUInstallDirs)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# The man pages carry the project's version.
foreach(page IN ITEMS tilewave.6 tilewave-capture.1 tilewave-screensaver.6)
  configure_file(man/${page}.in man/${page} @ONLY)
endforeach()
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/man/tilewave.6
              ${CMAKE_CURRENT_BINARY_DIR}/man/tilewave-screensaver.6
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/man/tilewave-capture.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The AppStream ID names tilewave in software centres and never changes
# once published, so it is a reverse-DNS name in a namespace the project
# keeps. tilewave has no domain of its own; for a project on a forge,
# AppStream's rule is the forge's namespace for it, io.github.<account>.<repository>:
# the tilewave account's tilewave repository. Its parts are lower case
# letters, so it passes `appstreamcli validate --strict`.
set(TILEWAVE_APPSTREAM_ID io.github.tilewave.tilewave)
# The desktop entry's ID is the same, as AppStream's launchable expects.
install(FILES packaging/tilewave.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications
        RENAME ${TILEWAVE_APPSTREAM_ID}.desktop)
# What software centres show (AppStream): the desktop entry, the licence, a
# description and the release, with the version and the date of the
# changelog's latest entry.
set(TILEWAVE_RELEASE_DATE 2026-12-22)
configure_file(packaging/tilewave.metainfo.xml.in
               metainfo/${TILEWAVE_APPSTREAM_ID}.metainfo.xml @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/metainfo/${TILEWAVE_APPSTREAM_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
# Debian's xscreensaver runs hacks from libexec/xscreensaver and its settings
# dialog reads their settings from share/xscreensaver/config.
install(TARGETS tilewave-screensaver DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/xscreensaver)
install(FILES packaging/tilewave-screensaver.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/xscreensaver/config)
install(FILES README.md LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The icons: a square of the tile grid through the window's own scaler.
set(TILEWAVE_ICON_SIZES 32 48 64 128 256)
if(CMAKE_CROSSCOMPILING)
  # The drawing program runs here, so it is built for this machine: the same
  # source tree configured once more without a toolchain file, only
  # tilewave-icon built. Its compilers and libraries are the build machine's
  # own (CC, CXX and PKG_CONFIG_LIBDIR of the cross build left out).
  include(ExternalProject)
  set(host_dir ${CMAKE_CURRENT_BINARY_DIR}/host-tools)
  ExternalProject_Add(tilewave-icon-host
    SOURCE_DIR ${CMAKE_CURRENT_SOURCE_DIR}
    BINARY_DIR ${host_dir}
    CMAKE_COMMAND ${CMAKE_COMMAND} -E env --unset=CC --unset=CXX --unset=PKG_CONFIG_LIBDIR
                  ${CMAKE_COMMAND}
    CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release -DTILEWAVE_TESTS=OFF -DTILEWAVE_BENCH=OFF
               -DTILEWAVE_VIDEO=OFF
    BUILD_COMMAND ${CMAKE_COMMAND} -E env --unset=MAKEFLAGS
                  ${CMAKE_COMMAND} --build ${host_dir} --target tilewave-icon
    BUILD_BYPRODUCTS ${host_dir}/tilewave-icon
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON)
  set(icon_program ${host_dir}/tilewave-icon)
  set(icon_program_target tilewave-icon-host)
else()
  set(icon_program tilewave-icon)
  set(icon_program_target tilewave-icon)
endif()
set(icon_files)
foreach(size IN LISTS TILEWAVE_ICON_SIZES)
  set(icon ${CMAKE_CURRENT_BINARY_DIR}/icons/${size}x${size}/tilewave.png)
  add_custom_command(OUTPUT ${icon}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/icons/${size}x${size}
    COMMAND ${icon_program} ${size} ${icon}
    DEPENDS ${icon_program_target}
    COMMENT "Drawing the ${size} x ${size} icon")
  list(APPEND icon_files ${icon})
  install(FILES ${icon} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
add_custom_target(tilewave-icons ALL DEPENDS ${icon_files})
