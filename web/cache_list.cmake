# Writes the service worker for the built folder: the list of every file in WWW (but the worker
# itself) and a version made from their names and contents. Run as
#   cmake -DWWW=<folder> -DTEMPLATE=<service-worker.js> -P cache_list.cmake
file(GLOB_RECURSE files RELATIVE ${WWW} ${WWW}/*)
list(REMOVE_ITEM files service-worker.js)
list(FILTER files EXCLUDE REGEX "\\.tmp$")
list(SORT files)
set(listed)
set(contents)
foreach(file ${files})
  file(SHA256 ${WWW}/${file} sum)
  string(APPEND contents "${file} ${sum}\n")
  list(APPEND listed "'${file}'")
endforeach()
string(SHA256 version "${contents}")
string(SUBSTRING ${version} 0 16 QM_CACHE_VERSION)
list(JOIN listed ", " QM_CACHE_FILES)
configure_file(${TEMPLATE} ${WWW}/service-worker.js.tmp @ONLY)
file(RENAME ${WWW}/service-worker.js.tmp ${WWW}/service-worker.js)
