# cmake -DTEMPLATE=... -DDIR=... -DFILES=a;b -DOUTPUT=... -P service_worker.cmake
# Writes the service worker TEMPLATE with the files it keeps (the folder
# itself and FILES, relative to DIR) and a cache name from their contents,
# written whole under a temporary name and renamed into place.
cmake_minimum_required(VERSION 3.25)
set(listed [["./"]])
set(contents "")
foreach(file IN LISTS FILES)
  file(SHA256 "${DIR}/${file}" sum)
  string(APPEND contents "${file} ${sum}\n")
  string(APPEND listed ", \"${file}\"")
endforeach()
string(SHA256 hash "${contents}")
string(SUBSTRING "${hash}" 0 16 hash)
file(READ "${TEMPLATE}" worker)
string(REPLACE "@FILES_HASH@" "${hash}" worker "${worker}")
string(REPLACE "@FILES@" "${listed}" worker "${worker}")
file(WRITE "${OUTPUT}.part" "${worker}")
file(RENAME "${OUTPUT}.part" "${OUTPUT}")
