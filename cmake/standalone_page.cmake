# build-web/tilewave-standalone.html: the page with the script and the
# WebAssembly inside it (emscripten's single-file output, the module as a
# data URI), so it runs opened straight from disk, with no server.
add_executable(tilewave-web-single effect/main.cpp platform/web/web_platform.cpp)
target_link_libraries(tilewave-web-single PRIVATE tilewave_core tilewave_platform_common)
get_target_property(web_link_options tilewave-web LINK_OPTIONS)
target_link_options(tilewave-web-single PRIVATE ${web_link_options} -sSINGLE_FILE=1)
set_target_properties(tilewave-web-single PROPERTIES OUTPUT_NAME tilewave-single SUFFIX ".js")
add_custom_command(OUTPUT tilewave-standalone.html
  COMMAND ${CMAKE_COMMAND} -DPAGE=${CMAKE_CURRENT_SOURCE_DIR}/web/tilewave.html
          -DSCRIPT=$<TARGET_FILE:tilewave-web-single>
          -DOUTPUT=${CMAKE_CURRENT_BINARY_DIR}/tilewave-standalone.html
          -P ${CMAKE_CURRENT_SOURCE_DIR}/cmake/inline_script.cmake
  DEPENDS tilewave-web-single web/tilewave.html cmake/inline_script.cmake
  COMMENT "Inlining the program into tilewave-standalone.html")
add_custom_target(tilewave-standalone-page ALL DEPENDS tilewave-standalone.html)
