# cmake -DPAGE=... -DSCRIPT=... -DOUTPUT=... -P inline_script.cmake
# Writes PAGE with its <script src="tilewave.js"></script> replaced by the
# contents of SCRIPT, written whole under a temporary name and renamed into
# place.
set(tag [[<script src="tilewave.js"></script>]])
file(READ "${PAGE}" page)
string(FIND "${page}" "${tag}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "${PAGE} has no ${tag} to replace")
endif()
file(READ "${SCRIPT}" script)
# Inside a script element "</script" would end it and "<!--" change how it
# is read; escaped, both mean the same to JavaScript.
string(REPLACE "</script" [[<\/script]] script "${script}")
string(REPLACE "<!--" [[<\!--]] script "${script}")
string(REPLACE "${tag}" "<script>\n${script}\n</script>" page "${page}")
file(WRITE "${OUTPUT}.part" "${page}")
file(RENAME "${OUTPUT}.part" "${OUTPUT}")
