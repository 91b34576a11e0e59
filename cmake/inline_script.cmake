# cmake -DPAGE=... -DSCRIPT=... -DOUTPUT=... -P inline_script.cmake
# Writes PAGE with its <script src="tilewave.js"></script> replaced by the
# contents of SCRIPT, and its icon and manifest (files beside the served
# page) by an empty icon, so that the page asks for nothing but itself;
# written whole under a temporary name and renamed into place.
set(tag [[<script src="tilewave.js"></script>]])
set(app_links [[<link rel="icon" href="icons/tilewave-32.png"><link rel="manifest" href="tilewave.webmanifest">]])
file(READ "${PAGE}" page)
foreach(needed IN ITEMS tag app_links)
  string(FIND "${page}" "${${needed}}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${PAGE} has no ${${needed}} to replace")
  endif()
endforeach()
string(REPLACE "${app_links}" [[<link rel="icon" href="data:,">]] page "${page}")
file(READ "${SCRIPT}" script)
# Inside a script element "</script" would end it and "<!--" change how it
# is read; escaped, both mean the same to JavaScript.
string(REPLACE "</script" [[<\/script]] script "${script}")
string(REPLACE "<!--" [[<\!--]] script "${script}")
string(REPLACE "${tag}" "<script>\n${script}\n</script>" page "${page}")
file(WRITE "${OUTPUT}.part" "${page}")
file(RENAME "${OUTPUT}.part" "${OUTPUT}")
