# What `cmake --install` puts in place besides the two programs: the man
# pages, the desktop entry, the icons (drawn at build time by tilewave-icon),
# the README and the licence, and the screensaver where xscreensaver looks
# for its hacks, with its settings file.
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

install(FILES packaging/tilewave.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
# Debian's xscreensaver runs hacks from libexec/xscreensaver and its settings
# dialog reads their settings from share/xscreensaver/config.
install(TARGETS tilewave-screensaver DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/xscreensaver)
install(FILES packaging/tilewave-screensaver.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/xscreensaver/config)
install(FILES README.md LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The icons: a square of the tile grid through the window's own scaler.
set(TILEWAVE_ICON_SIZES 32 48 64 128 256)
add_executable(tilewave-icon tools/icon/main.cpp)
target_link_libraries(tilewave-icon PRIVATE tilewave_core tilewave_headless
                                            tilewave_capture_formats PNG::PNG)
set(icon_files)
foreach(size IN LISTS TILEWAVE_ICON_SIZES)
  set(icon ${CMAKE_CURRENT_BINARY_DIR}/icons/${size}x${size}/tilewave.png)
  add_custom_command(OUTPUT ${icon}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/icons/${size}x${size}
    COMMAND tilewave-icon ${size} ${icon}
    DEPENDS tilewave-icon
    COMMENT "Drawing the ${size} x ${size} icon")
  list(APPEND icon_files ${icon})
  install(FILES ${icon} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
add_custom_target(tilewave-icons ALL DEPENDS ${icon_files})
