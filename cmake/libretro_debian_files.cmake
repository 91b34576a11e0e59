# Run by CPack in the staging folder of libretro-tilewave: the changelog and
# copyright file as for the tilewave package, and the core stripped of its
# notes and comments as dh_strip leaves a library.
include(${CMAKE_CURRENT_LIST_DIR}/debian_files.cmake)
file(GLOB cores "${root}/${CPACK_TILEWAVE_LIBRETRO_DIR}/*.so")
foreach(core IN LISTS cores)
  execute_process(COMMAND ${CPACK_TILEWAVE_STRIP} --remove-section=.comment --remove-section=.note
                          "${core}" COMMAND_ERROR_IS_FATAL ANY)
endforeach()
