# build-web/tilewave-standalone.html: the page with its own script, the
# program's script and the WebAssembly inside it (emscripten's single-file
# output, the module as a data URI; programs/tilewave builds it), so it runs
# opened straight from disk, with no server.
add_custom_command(OUTPUT tilewave-standalone.html
  COMMAND ${CMAKE_COMMAND} -DPAGE=${CMAKE_CURRENT_SOURCE_DIR}/web/tilewave.html
          -DPAGE_SCRIPT=${CMAKE_CURRENT_SOURCE_DIR}/web/tilewave-page.js
          -DPROGRAM=$<TARGET_FILE:tilewave-web-single>
          -DOUTPUT=${CMAKE_CURRENT_BINARY_DIR}/tilewave-standalone.html
          -P ${CMAKE_CURRENT_SOURCE_DIR}/cmake/inline_script.cmake
  DEPENDS tilewave-web-single web/tilewave.html web/tilewave-page.js cmake/inline_script.cmake
  COMMENT "Inlining the program into tilewave-standalone.html")
add_custom_target(tilewave-standalone-page ALL DEPENDS tilewave-standalone.html)
