# Writes the examples gallery's index page (examples/CMakeLists.txt runs it with
# cmake -P): each example with what its opening comment says, its expected pictures in
# the order its headless script takes them (and its expected sound, where it has one),
# its source, and a link to its page.
#
# -DGALLERY_DIR=folder -DEXAMPLES_DIR=examples/ -DNAMES=a|b|c -DTEMPLATE=index.html.in
cmake_minimum_required(VERSION 3.25)

function(html_escape text out)
  string(REPLACE "&" "&amp;" text "${text}")
  string(REPLACE "<" "&lt;" text "${text}")
  string(REPLACE ">" "&gt;" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

string(REPLACE "|" ";" names "${NAMES}")
file(MAKE_DIRECTORY ${GALLERY_DIR}/expected)
set(entries "")
foreach(name ${names})
  # Its source, in C or C++.
  set(file ${name}.cpp)
  if(EXISTS ${EXAMPLES_DIR}/${name}.c)
    set(file ${name}.c)
  endif()
  file(READ ${EXAMPLES_DIR}/${file} source)
  # What the example is: its opening comment, the lines before the first that is not one
  # (// lines, or a /* */ block whose lines go on with " *").
  file(STRINGS ${EXAMPLES_DIR}/${file} lines)
  set(about "")
  set(in_block FALSE)
  foreach(line IN LISTS lines)
    if(line MATCHES "^/\\*")
      set(in_block TRUE)
    elseif(NOT line MATCHES "^//" AND NOT (in_block AND line MATCHES "^ \\*"))
      break()
    endif()
    set(ends_block FALSE)
    if(in_block AND line MATCHES "\\*/ *$")
      set(ends_block TRUE)
    endif()
    string(REGEX REPLACE " *\\*/ *$" "" line "${line}")
    string(REGEX REPLACE "^(// ?|/\\* ?| \\* ?)" "" line "${line}")
    string(APPEND about "${line} ")
    if(ends_block)
      break()
    endif()
  endforeach()
  string(STRIP "${about}" about)
  html_escape("${about}" about)
  html_escape("${source}" source)

  # Its expected pictures, in the order of its script's screenshots.
  set(pictures "")
  file(STRINGS ${EXAMPLES_DIR}/${name}.vpc script REGEX "^[ \t]*screenshot[ \t]")
  foreach(line IN LISTS script)
    string(REGEX REPLACE "^[ \t]*screenshot[ \t]+([^ \t#]+)\\.png.*" "\\1" shot "${line}")
    set(expected ${EXAMPLES_DIR}/expected/${name}-${shot}.png)
    if(EXISTS ${expected})
      file(COPY ${expected} DESTINATION ${GALLERY_DIR}/expected)
      string(APPEND pictures "      <figure><img src=\"expected/${name}-${shot}.png\" width=\"320\" height=\"200\" alt=\"${name}: ${shot}\"><figcaption>${shot}</figcaption></figure>\n")
    endif()
  endforeach()

  # Its expected sound, where it has one: the machine's sound under its script.
  set(sound "")
  if(EXISTS ${EXAMPLES_DIR}/expected/${name}.wav)
    file(COPY ${EXAMPLES_DIR}/expected/${name}.wav DESTINATION ${GALLERY_DIR}/expected)
    set(sound "    <p class=\"sound\">Its sound under its script: <audio controls preload=\"none\" src=\"expected/${name}.wav\"></audio></p>\n")
  endif()

  file(READ ${EXAMPLES_DIR}/${name}.vpc script_text)
  html_escape("${script_text}" script_text)
  string(APPEND entries "  <article class=\"example\" id=\"${name}\">
    <h2><a href=\"${name}/index.html\">${name}</a></h2>
    <p>${about}</p>
    <p class=\"run\"><a href=\"${name}/index.html\">Run ${name}</a> &middot; its script: <a href=\"#${name}-script\">${name}.vpc</a></p>
    <div class=\"pictures\">
${pictures}    </div>
${sound}    <details open><summary>The source: ${file}</summary><pre><code>${source}</code></pre></details>
    <details id=\"${name}-script\"><summary>Its headless script, ${name}.vpc, whose screenshots are the pictures above</summary><pre><code>${script_text}</code></pre></details>
  </article>
")
endforeach()

file(READ ${TEMPLATE} page)
string(REPLACE "@EXAMPLES@" "${entries}" page "${page}")
file(WRITE ${GALLERY_DIR}/index.html "${page}")
