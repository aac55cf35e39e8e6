# Writes what a web page's build adds to the page's own files (zeq_add_web_page runs it
# with cmake -P once the program is linked and the files are copied):
#
#   files.js              self.PDS_SITE = {program, title, data, icons, files, version,
#                         touch, hashes}: the program's name, the data files the page
#                         writes into its file system, the icons, every file of the
#                         site, a hash of them all, what the on-screen keys do, and
#                         each file's SHA-256 (which the page and the worker hold each
#                         file to)
#   manifest.webmanifest  the installed app's name, colours and icons
#   service-worker.js     the worker that keeps the site's files for offline visits,
#                         from WORKER_TEMPLATE with the same site record in it, so that
#                         a new build's files make a new worker (and a new cache)
#
# -DSITE_DIR=folder -DPROGRAM=name -DTITLE=text -DDATA=a|b -DICONS=a|b -DTOUCH_KEYS=code=text|...
# -DWORKER_TEMPLATE=file
cmake_minimum_required(VERSION 3.25)

function(json_string text out)
  string(REPLACE "\\" "\\\\" text "${text}")
  string(REPLACE "\"" "\\\"" text "${text}")
  set(${out} "\"${text}\"" PARENT_SCOPE)
endfunction()

function(json_list items out)
  set(json "")
  foreach(item ${items})
    json_string("${item}" quoted)
    if(json)
      string(APPEND json ", ")
    endif()
    string(APPEND json "${quoted}")
  endforeach()
  set(${out} "[${json}]" PARENT_SCOPE)
endfunction()

string(REPLACE "|" ";" data "${DATA}")
string(REPLACE "|" ";" icons "${ICONS}")
string(REPLACE "|" ";" touch_keys "${TOUCH_KEYS}")

# What the on-screen keys do, {code: text}, from "code=text" entries.
set(touch_json "")
foreach(entry ${touch_keys})
  if(NOT entry MATCHES "^([A-Za-z]+)=(.+)$")
    message(FATAL_ERROR "TOUCH_KEYS: '${entry}' is not code=text")
  endif()
  json_string("${CMAKE_MATCH_1}" code)
  json_string("${CMAKE_MATCH_2}" text)
  if(touch_json)
    string(APPEND touch_json ", ")
  endif()
  string(APPEND touch_json "${code}: ${text}")
endforeach()

# The manifest: its icons with their sizes, read from each PNG's header (the width and
# height follow the signature and the IHDR chunk's length and type, at byte 16).
set(icon_entries "")
foreach(icon ${icons})
  file(READ ${SITE_DIR}/${icon} header HEX OFFSET 16 LIMIT 8)
  string(SUBSTRING "${header}" 0 8 width_hex)
  string(SUBSTRING "${header}" 8 8 height_hex)
  math(EXPR width "0x${width_hex}")
  math(EXPR height "0x${height_hex}")
  json_string("${icon}" quoted)
  if(icon_entries)
    string(APPEND icon_entries ",\n")
  endif()
  string(APPEND icon_entries "    {\"src\": ${quoted}, \"sizes\": \"${width}x${height}\", \"type\": \"image/png\", \"purpose\": \"any\"}")
endforeach()
json_string("${TITLE}" title)
file(WRITE ${SITE_DIR}/manifest.webmanifest "{
  \"name\": ${title},
  \"short_name\": ${title},
  \"start_url\": \"./\",
  \"scope\": \"./\",
  \"display\": \"standalone\",
  \"orientation\": \"any\",
  \"background_color\": \"#000000\",
  \"theme_color\": \"#000000\",
  \"icons\": [
${icon_entries}
  ]
}
")

# Each file's hash, and the version: a hash of them all. files.js cannot hold its own
# hash, and the worker is its own record: the worker's copy of the record adds the hash
# of files.js.
set(files index.html page.js page.css manifest.webmanifest ${PROGRAM}.js ${PROGRAM}.wasm ${data} ${icons})
set(hashes "")
set(hashes_json "")
foreach(file ${files})
  if(NOT EXISTS ${SITE_DIR}/${file})
    message(FATAL_ERROR "${SITE_DIR}/${file} is missing")
  endif()
  file(SHA256 ${SITE_DIR}/${file} hash)
  string(APPEND hashes "${file} ${hash}\n")
  json_string("${file}" quoted)
  string(APPEND hashes_json "${quoted}: \"${hash}\", ")
endforeach()
string(SHA256 version "${hashes}")
string(SUBSTRING "${version}" 0 16 version)

json_string("${PROGRAM}" program)
json_list("${data}" data_json)
json_list("${icons}" icons_json)
json_list("files.js;${files}" files_json)
set(record "\"program\": ${program}, \"title\": ${title}, \"data\": ${data_json}, \"icons\": ${icons_json}, \"files\": ${files_json}, \"version\": \"${version}\", \"touch\": {${touch_json}}")
string(REGEX REPLACE ", $" "" page_hashes "${hashes_json}")
file(WRITE ${SITE_DIR}/files.js "// Written by the build: the program, its data files and the site's files, each with its hash.\nself.PDS_SITE = {${record}, \"hashes\": {${page_hashes}}};\n")
file(SHA256 ${SITE_DIR}/files.js files_hash)
file(READ ${WORKER_TEMPLATE} worker)
string(REPLACE "@PDS_SITE@" "{${record}, \"hashes\": {${hashes_json}\"files.js\": \"${files_hash}\"}}" worker "${worker}")
file(WRITE ${SITE_DIR}/service-worker.js "${worker}")
