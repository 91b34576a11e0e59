# Run by CPack in the staging folder (CPACK_TEMPORARY_INSTALL_DIRECTORY, the
# package's root with the install prefix beneath): adds the Debian changelog
# and copyright file and compresses the man pages and changelog as Debian
# asks, reproducibly (gzip -9n: no name, no time stamp).
find_program(GZIP gzip REQUIRED)
set(root "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
set(doc "${root}/${CPACK_TILEWAVE_DOCDIR}")

# rw-r--r-- whatever the source file's mode (a checkout under umask 002
# makes it group-writable).
configure_file("${CPACK_TILEWAVE_PACKAGING_DIR}/changelog.in" "${doc}/changelog" @ONLY
               FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
file(READ "${doc}/LICENSE" licence)
file(WRITE "${doc}/copyright"
     "tilewave: a full-screen VGA graphics effect.\n\n"
     "Copyright (c) 2026 the tilewave authors, under the MIT licence:\n\n${licence}")
file(REMOVE "${doc}/LICENSE") # the copyright file carries it

file(GLOB_RECURSE pages "${root}/${CPACK_TILEWAVE_MANDIR}/*")
foreach(file IN LISTS pages ITEMS "${doc}/changelog")
  execute_process(COMMAND ${GZIP} -9nf "${file}" COMMAND_ERROR_IS_FATAL ANY)
endforeach()

# As dh_strip does: CPack strips the programs, the notes and comments
# sections go too.
file(GLOB programs "${root}/bin/*" "${root}/libexec/xscreensaver/*")
foreach(program IN LISTS programs)
  execute_process(COMMAND ${CPACK_TILEWAVE_STRIP} --remove-section=.comment --remove-section=.note "${program}"
                  COMMAND_ERROR_IS_FATAL ANY)
endforeach()
