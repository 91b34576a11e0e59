# The served page as an app: its manifest, its icons (drawn by tilewave-icon,
# built for this machine beside the browser build in build-web/host) and a
# service worker that keeps the page and its files for visits without the
# network. The one-file page has none of them.
include(ExternalProject)
# Under make, the host build takes part in the build's own parallel jobs.
if(CMAKE_GENERATOR MATCHES "Make")
  set(icon_build $(MAKE) tilewave-icon)
else()
  set(icon_build ${CMAKE_COMMAND} --build <BINARY_DIR> --target tilewave-icon)
endif()
ExternalProject_Add(tilewave-icon-host
  SOURCE_DIR ${CMAKE_CURRENT_SOURCE_DIR}
  BINARY_DIR ${CMAKE_CURRENT_BINARY_DIR}/host
  CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release -DTILEWAVE_TESTS=OFF -DTILEWAVE_BENCH=OFF
             -DTILEWAVE_VIDEO=OFF
  BUILD_COMMAND ${icon_build}
  BUILD_ALWAYS ON
  BUILD_BYPRODUCTS ${CMAKE_CURRENT_BINARY_DIR}/host/tilewave-icon
  INSTALL_COMMAND "")
set(icon_tool ${CMAKE_CURRENT_BINARY_DIR}/host/tilewave-icon)

# index.html: the page with its own script inside it, beside tilewave.js.
add_custom_command(OUTPUT index.html
  COMMAND ${CMAKE_COMMAND} -DPAGE=${CMAKE_CURRENT_SOURCE_DIR}/web/tilewave.html
          -DPAGE_SCRIPT=${CMAKE_CURRENT_SOURCE_DIR}/web/tilewave-page.js
          -DOUTPUT=${CMAKE_CURRENT_BINARY_DIR}/index.html
          -P ${CMAKE_CURRENT_SOURCE_DIR}/cmake/inline_script.cmake
  DEPENDS web/tilewave.html web/tilewave-page.js cmake/inline_script.cmake
  COMMENT "Inlining the page's script into index.html")
configure_file(web/tilewave.webmanifest ${CMAKE_CURRENT_BINARY_DIR}/tilewave.webmanifest COPYONLY)

# 32: the page's own icon; 192 and 512: what an installed app shows.
set(app_files index.html tilewave.js tilewave.wasm tilewave.webmanifest)
foreach(size IN ITEMS 32 192 512)
  set(icon icons/tilewave-${size}.png)
  add_custom_command(OUTPUT ${icon}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/icons
    COMMAND ${icon_tool} ${size} ${CMAKE_CURRENT_BINARY_DIR}/${icon}
    DEPENDS tilewave-icon-host ${icon_tool}
    COMMENT "Drawing the page's ${size} x ${size} icon")
  list(APPEND app_files ${icon})
endforeach()

list(TRANSFORM app_files PREPEND ${CMAKE_CURRENT_BINARY_DIR}/ OUTPUT_VARIABLE app_paths)
add_custom_command(OUTPUT sw.js
  COMMAND ${CMAKE_COMMAND} -DTEMPLATE=${CMAKE_CURRENT_SOURCE_DIR}/web/sw.js
          -DDIR=${CMAKE_CURRENT_BINARY_DIR} "-DFILES=${app_files}"
          -DOUTPUT=${CMAKE_CURRENT_BINARY_DIR}/sw.js
          -P ${CMAKE_CURRENT_SOURCE_DIR}/cmake/service_worker.cmake
  DEPENDS tilewave-web ${app_paths} web/sw.js cmake/service_worker.cmake
  COMMENT "Writing the service worker for this build's files"
  VERBATIM)
add_custom_target(tilewave-web-app ALL DEPENDS sw.js)
