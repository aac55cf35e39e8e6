# A program as a static web page, in the package's web form (built with emscripten):
#
#   zeq_add_web_page(TARGET my_game
#                    [TITLE "My Game"]          the page's title (default: the program's name)
#                    [DIRECTORY folder]         where the page goes (default: my_game-page/
#                                               in the current build folder)
#                    [ICONS icon-192.png icon-512.png]   square PNG icons for the installed app
#                    [DATA picture.qlx font.fnt ...]     files the program opens, by name
#                    [TOUCH_KEYS "Enter=choose" ...])    what the on-screen keys do in the
#                                               program, by their codes (Enter, Escape,
#                                               KeyY, KeyN, KeyQ; Arrows for the pad),
#                                               shown under each key on a touch screen
#
# The folder is the whole site: the page (index.html, page.js, page.css), the program
# (my_game.js, my_game.wasm), the data files, which the program finds in its working
# folder under their own names, and what the build writes for the page: files.js (the
# program's name and the list of files, which the page and its service worker read),
# service-worker.js (which keeps the site for offline visits, its cache named by a
# hash of the files, so that a new build replaces it) and manifest.webmanifest (which
# makes the page installable as an app). Copy it to any web server as it is.
#
# The target is linked as the page needs it (Asyncify for the program's waits, the
# exit status for the page); the target `TARGET_page`, built with `all`, makes the site.
#
# ZEQ_WEB_PAGE_FILES names the folder with the page's own files, and ZEQ_WEB_SITE_SCRIPT
# the script that writes the build's files (cmake/zeqWebSite.cmake); the package's
# configuration sets both.
include_guard(GLOBAL)

# Debian's emscripten runs its JavaScript optimiser under node at the link, and Debian
# keeps the module that needs (acorn) where another node does not look.
set(ZEQ_NODE_MODULES "/usr/share/nodejs" CACHE PATH "Where node finds emscripten's acorn module at the link")

function(zeq_add_web_page)
  cmake_parse_arguments(PARSE_ARGV 0 page "" "TARGET;TITLE;DIRECTORY" "ICONS;DATA;TOUCH_KEYS")
  if(NOT EMSCRIPTEN)
    message(FATAL_ERROR "zeq_add_web_page: a web page is built with emscripten (emcmake cmake ...)")
  endif()
  if(NOT page_TARGET OR NOT TARGET ${page_TARGET})
    message(FATAL_ERROR "zeq_add_web_page: TARGET must name an executable target (got '${page_TARGET}')")
  endif()
  if(page_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "zeq_add_web_page: unknown arguments ${page_UNPARSED_ARGUMENTS}")
  endif()
  set(target ${page_TARGET})
  if(NOT page_DIRECTORY)
    set(page_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/${target}-page)
  endif()
  set(dir ${page_DIRECTORY})

  set_target_properties(${target} PROPERTIES SUFFIX ".js" RUNTIME_OUTPUT_DIRECTORY ${dir})
  foreach(config ${CMAKE_CONFIGURATION_TYPES})
    string(TOUPPER ${config} config)
    set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY_${config} ${dir})
  endforeach()
  if(ZEQ_NODE_MODULES)
    set_target_properties(${target} PROPERTIES
      CXX_LINKER_LAUNCHER "${CMAKE_COMMAND};-E;env;NODE_PATH=${ZEQ_NODE_MODULES}"
      C_LINKER_LAUNCHER "${CMAKE_COMMAND};-E;env;NODE_PATH=${ZEQ_NODE_MODULES}")
  endif()
  target_link_options(${target} PRIVATE
    -sENVIRONMENT=web
    # The program's loops wait synchronously; Asyncify lets those waits give the
    # browser its turn and come back.
    -sASYNCIFY -sASYNCIFY_STACK_SIZE=65536
    -sEXIT_RUNTIME=1           # exit() runs the atexit handlers and tells the page
    -sFORCE_FILESYSTEM=1       # page.js writes the data files before main
    -sALLOW_MEMORY_GROWTH=1
    -sEXPORTED_RUNTIME_METHODS=FS,ENV,addRunDependency,removeRunDependency
    # The library's fast paths: its 16-byte moves and compares, memset as memory.fill.
    -msimd128 -mbulk-memory)

  # The page's own files, the program's data and icons, copied as they are.
  set(copied)
  set(names)
  foreach(file index.html page.js page.css)
    list(APPEND copied ${ZEQ_WEB_PAGE_FILES}/${file})
  endforeach()
  foreach(file ${page_DATA} ${page_ICONS})
    get_filename_component(file ${file} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    get_source_file_property(generated ${file} GENERATED)
    if(NOT EXISTS ${file} AND NOT generated)
      message(FATAL_ERROR "zeq_add_web_page(${target}): ${file} is missing (a data file or icon the page needs)")
    endif()
    list(APPEND copied ${file})
  endforeach()
  set(outputs)
  foreach(file ${copied})
    get_filename_component(name ${file} NAME)
    if(name IN_LIST names)
      message(FATAL_ERROR "zeq_add_web_page(${target}): two files named ${name}: a page's files go side by side")
    endif()
    list(APPEND names ${name})
    add_custom_command(OUTPUT ${dir}/${name}
      COMMAND ${CMAKE_COMMAND} -E copy ${file} ${dir}/${name}
      DEPENDS ${file}
      VERBATIM)
    list(APPEND outputs ${dir}/${name})
  endforeach()

  set(data_names)
  foreach(file ${page_DATA})
    get_filename_component(name ${file} NAME)
    list(APPEND data_names ${name})
  endforeach()
  set(icon_names)
  foreach(file ${page_ICONS})
    get_filename_component(name ${file} NAME)
    list(APPEND icon_names ${name})
  endforeach()
  if(NOT page_TITLE)
    set(page_TITLE "$<TARGET_FILE_BASE_NAME:${target}>")
  endif()
  # Lists travel to the script joined by '|', which no file name here holds.
  string(REPLACE ";" "|" data_arg "${data_names}")
  string(REPLACE ";" "|" icon_arg "${icon_names}")
  string(REPLACE ";" "|" touch_arg "${page_TOUCH_KEYS}")
  add_custom_command(
    OUTPUT ${dir}/files.js ${dir}/service-worker.js ${dir}/manifest.webmanifest
    COMMAND ${CMAKE_COMMAND}
      -DSITE_DIR=${dir}
      -DPROGRAM=$<TARGET_FILE_BASE_NAME:${target}>
      -DTITLE=${page_TITLE}
      -DDATA=${data_arg}
      -DICONS=${icon_arg}
      -DTOUCH_KEYS=${touch_arg}
      -DWORKER_TEMPLATE=${ZEQ_WEB_PAGE_FILES}/service-worker.js.in
      -P ${ZEQ_WEB_SITE_SCRIPT}
    DEPENDS ${target} ${outputs} ${ZEQ_WEB_PAGE_FILES}/service-worker.js.in ${ZEQ_WEB_SITE_SCRIPT}
    COMMENT "Writing the web page of ${target}"
    VERBATIM)
  add_custom_target(${target}_page ALL
    DEPENDS ${outputs} ${dir}/files.js ${dir}/service-worker.js ${dir}/manifest.webmanifest)
endfunction()
