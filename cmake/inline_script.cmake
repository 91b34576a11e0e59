# cmake -DPAGE=... -DPAGE_SCRIPT=... [-DPROGRAM=...] -DOUTPUT=... -P inline_script.cmake
# Writes PAGE with its <script src="tilewave-page.js"></script> replaced by
# the contents of PAGE_SCRIPT, the page's own script. With PROGRAM (the
# one-file page) also its <script src="tilewave.js"></script> by the
# contents of PROGRAM, and its icon and manifest (files beside the served
# page) by an empty icon, so that the page asks for nothing but itself.
# Written whole under a temporary name and renamed into place.
file(READ "${PAGE}" page)
function(require text)
  string(FIND "${page}" "${text}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${PAGE} has no ${text} to replace")
  endif()
endfunction()
# The element that loads `name`, replaced in `page` by a script element that
# holds the file `script_file`.
macro(inline_script name script_file)
  set(tag "<script src=\"${name}\"></script>")
  require("${tag}")
  file(READ "${script_file}" script)
  # Inside a script element "</script" would end it and "<!--" change how it
  # is read; escaped, both mean the same to JavaScript.
  string(REPLACE "</script" [[<\/script]] script "${script}")
  string(REPLACE "<!--" [[<\!--]] script "${script}")
  string(REGEX REPLACE "\n$" "" script "${script}")
  string(REPLACE "${tag}" "<script>\n${script}\n</script>" page "${page}")
endmacro()

inline_script(tilewave-page.js "${PAGE_SCRIPT}")
if(DEFINED PROGRAM)
  set(app_links [[<link rel="icon" href="icons/tilewave-32.png"><link rel="manifest" href="tilewave.webmanifest">]])
  require("${app_links}")
  string(REPLACE "${app_links}" [[<link rel="icon" href="data:,">]] page "${page}")
  inline_script(tilewave.js "${PROGRAM}")
endif()
file(WRITE "${OUTPUT}.part" "${page}")
file(RENAME "${OUTPUT}.part" "${OUTPUT}")
