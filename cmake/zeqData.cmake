# A program's data files made at build time from their sources (PNG pictures and frames,
# PSF console fonts, glyph text) with the package's tools, qlxpic, qlxsprite and qlxfont:
#
#   zeq_add_picture(TARGET my_game PNG title.png [OUTPUT title.qlx])
#       a packed picture, for pic_load(); a PNG of at most 256 colours
#   zeq_add_palette(TARGET my_game FROM title.png [OUTPUT title.pal] [SWATCH title-colours.png])
#   zeq_add_palette(TARGET my_game DEFAULT [OUTPUT default.pal] [SWATCH default-colours.png])
#       a 768-byte palette file, for pal_load(): a picture's palette (a PNG or a packed
#       picture), or the library's default palette; SWATCH also writes the palette as a
#       PNG picture of its 256 colours, for a paint program to pick them from
#   zeq_add_sprite_file(TARGET my_game OUTPUT ball.qlx FRAMES ball0.png ball1.png ...
#                       [PALETTE pal.qlx] [BOUNDS] [RECTS 0:0,0,16,16 all:4,4,12,12 ...])
#       a sprite file, for sprite_load(): one frame a PNG, in order; a PNG that is not
#       palette-based is matched against PALETTE (default: the default palette); BOUNDS
#       gives each frame the collision rectangle around its opaque pixels, and each RECTS
#       entry adds one to a frame (0 is the first PNG) or to all of them: x1,y1 is its
#       top-left pixel and x2,y2 the pixel just past its bottom-right one
#   zeq_add_font(TARGET my_game PSF /usr/share/consolefonts/Lat15-VGA8.psf.gz [OUTPUT font.fnt])
#   zeq_add_font(TARGET my_game GLYPHS glyphs.txt [OUTPUT font.fnt])
#       an 8 x 8 font file, for text_load_font(): from a PSF console font (8 pixels wide or
#       narrower, gzip-compressed or not) or from glyph text
#
# Each file is made when TARGET is built, and made again when its sources or the tools
# change. OUTPUT defaults to the source's name with the new ending (title.png gives
# title.qlx, Lat15-VGA8.psf.gz gives Lat15-VGA8.fnt); a relative OUTPUT or SWATCH goes to
# the folder TARGET's program is built in, where a program finds its data files, and a
# relative source is taken from the current source folder. A source that the build makes
# itself (a picture painted by a program of the project) is given by its full path, with
# what makes it in DEPENDS, as for add_custom_command. The files made for a target are
# listed in its property ZEQ_DATA_FILES (for install(FILES ...), or the DATA of a web page).
#
# Inside the project's own build the tools are its targets; a program built against the
# installed package gets the installed ones (zeq::qlxpic, zeq::qlxsprite, zeq::qlxfont).
include_guard(GLOBAL)

# The tool's target: the build tree's own, else the installed package's.
function(_zeq_data_tool name out_var)
  if(TARGET ${name})
    set(${out_var} ${name} PARENT_SCOPE)
  elseif(TARGET zeq::${name})
    set(${out_var} zeq::${name} PARENT_SCOPE)
  else()
    message(FATAL_ERROR "zeq: the data-file tool ${name} is not there: find_package(zeq) brings it with the package")
  endif()
endfunction()

# A path as the functions take it: a source relative to the current source folder, an
# output relative to the folder of the target's program.
function(_zeq_data_path path base out_var)
  if(NOT IS_ABSOLUTE "${path}")
    set(path "${base}/${path}")
  endif()
  cmake_path(NORMAL_PATH path)
  set(${out_var} "${path}" PARENT_SCOPE)
endfunction()

function(_zeq_data_output_dir target out_var)
  get_target_property(type ${target} TYPE)
  set(dir "")
  if(type STREQUAL "EXECUTABLE")
    get_target_property(dir ${target} RUNTIME_OUTPUT_DIRECTORY)
  endif()
  if(NOT dir)
    get_target_property(dir ${target} BINARY_DIR)
  endif()
  set(${out_var} "${dir}" PARENT_SCOPE)
endfunction()

# What every function checks and shares: the target, a source, the output's name and folder.
macro(_zeq_data_begin function)
  set(_zeq_fn ${function})
  if(NOT arg_TARGET OR NOT TARGET ${arg_TARGET})
    message(FATAL_ERROR "${_zeq_fn}: TARGET must name a target of this project, the program that reads the file (got '${arg_TARGET}')")
  endif()
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "${_zeq_fn}(TARGET ${arg_TARGET}): unknown arguments ${arg_UNPARSED_ARGUMENTS}")
  endif()
  _zeq_data_output_dir(${arg_TARGET} _zeq_out_dir)
endmacro()

# The output's path from OUTPUT, else from the source's name with a new ending.
function(_zeq_data_output_path function target output source ending dir out_var)
  if(NOT output)
    if(NOT source)
      message(FATAL_ERROR "${function}(TARGET ${target}): OUTPUT names the file to make")
    endif()
    get_filename_component(name "${source}" NAME)
    string(REGEX REPLACE "\\.gz$" "" name "${name}")
    string(REGEX REPLACE "\\.[^.]*$" "" name "${name}")
    set(output "${name}${ending}")
  endif()
  _zeq_data_path("${output}" "${dir}" path)
  set(${out_var} "${path}" PARENT_SCOPE)
endfunction()

# The rule that makes a file (and a second, its swatch) for a target: the commands (RUN
# COMMAND ... [COMMAND ...]), what they read (DEPENDS), and a target of its own that the
# program's target depends on. A source that an earlier rule makes is waited for through
# that rule's target, so that no two targets make one file at the same time.
function(_zeq_data_rule function target outputs comment)
  cmake_parse_arguments(PARSE_ARGV 4 rule "" "" "RUN;DEPENDS")
  list(GET outputs 0 output)
  get_filename_component(name "${output}" NAME)
  string(MAKE_C_IDENTIFIER "${name}" id)
  set(data_target ${target}_data_${id})
  if(TARGET ${data_target})
    message(FATAL_ERROR "${function}(TARGET ${target}): ${target} already has a data file named ${name}")
  endif()
  set(depends ${rule_DEPENDS})
  foreach(input ${rule_DEPENDS})
    get_property(maker GLOBAL PROPERTY "ZEQ_DATA_RULE:${input}")
    if(maker)
      list(APPEND depends ${maker})
    endif()
  endforeach()
  set(dirs)
  foreach(file ${outputs})
    get_filename_component(dir "${file}" DIRECTORY)
    list(APPEND dirs "${dir}")
    set_property(GLOBAL PROPERTY "ZEQ_DATA_RULE:${file}" ${data_target})
  endforeach()
  list(REMOVE_DUPLICATES dirs)
  # The build says what it makes by the files' names in the build folder.
  foreach(file ${outputs})
    cmake_path(IS_PREFIX CMAKE_BINARY_DIR "${file}" inside)
    if(inside)
      file(RELATIVE_PATH shown "${CMAKE_BINARY_DIR}" "${file}")
      string(REPLACE "${file}" "${shown}" comment "${comment}")
    endif()
  endforeach()
  add_custom_command(OUTPUT ${outputs}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dirs}
    ${rule_RUN}
    DEPENDS ${depends}
    COMMENT "${comment}"
    VERBATIM)
  add_custom_target(${data_target} DEPENDS ${outputs})
  add_dependencies(${target} ${data_target})
  set_property(TARGET ${target} APPEND PROPERTY ZEQ_DATA_FILES ${outputs})
endfunction()

function(_zeq_data_sources out_var)
  set(paths)
  foreach(source ${ARGN})
    _zeq_data_path("${source}" "${CMAKE_CURRENT_SOURCE_DIR}" path)
    list(APPEND paths "${path}")
  endforeach()
  set(${out_var} ${paths} PARENT_SCOPE)
endfunction()

function(zeq_add_picture)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "TARGET;PNG;OUTPUT" "DEPENDS")
  _zeq_data_begin(zeq_add_picture)
  if(NOT arg_PNG)
    message(FATAL_ERROR "zeq_add_picture(TARGET ${arg_TARGET}): PNG names the picture to pack")
  endif()
  _zeq_data_sources(png "${arg_PNG}")
  _zeq_data_output_path(zeq_add_picture ${arg_TARGET} "${arg_OUTPUT}" "${png}" .qlx "${_zeq_out_dir}" output)
  _zeq_data_tool(qlxpic qlxpic)
  _zeq_data_rule(zeq_add_picture ${arg_TARGET} "${output}" "Packing the picture ${output}"
    RUN COMMAND ${qlxpic} encode --no-menu-check "${png}" "${output}"
    DEPENDS "${png}" ${qlxpic} ${arg_DEPENDS})
endfunction()

function(zeq_add_palette)
  cmake_parse_arguments(PARSE_ARGV 0 arg "DEFAULT" "TARGET;FROM;OUTPUT;SWATCH" "DEPENDS")
  _zeq_data_begin(zeq_add_palette)
  if(arg_DEFAULT AND arg_FROM OR NOT arg_DEFAULT AND NOT arg_FROM)
    message(FATAL_ERROR "zeq_add_palette(TARGET ${arg_TARGET}): give FROM a picture, or DEFAULT for the library's default palette")
  endif()
  _zeq_data_tool(qlxpic qlxpic)
  if(arg_DEFAULT)
    if(NOT arg_OUTPUT)
      set(arg_OUTPUT default.pal)
    endif()
    _zeq_data_output_path(zeq_add_palette ${arg_TARGET} "${arg_OUTPUT}" "" .pal "${_zeq_out_dir}" output)
    set(command COMMAND ${qlxpic} default-palette "${output}")
    set(depends ${qlxpic} ${arg_DEPENDS})
    set(what "the default palette ${output}")
  else()
    _zeq_data_sources(from "${arg_FROM}")
    _zeq_data_output_path(zeq_add_palette ${arg_TARGET} "${arg_OUTPUT}" "${from}" .pal "${_zeq_out_dir}" output)
    set(command COMMAND ${qlxpic} palette "${from}" "${output}")
    set(depends "${from}" ${qlxpic} ${arg_DEPENDS})
    set(what "the palette ${output}")
  endif()
  set(outputs "${output}")
  if(arg_SWATCH)
    _zeq_data_path("${arg_SWATCH}" "${_zeq_out_dir}" swatch)
    list(APPEND outputs "${swatch}")
    list(APPEND command COMMAND ${qlxpic} swatch "${output}" "${swatch}")
    string(APPEND what " and its swatch ${swatch}")
  endif()
  _zeq_data_rule(zeq_add_palette ${arg_TARGET} "${outputs}" "Writing ${what}"
    RUN ${command} DEPENDS ${depends})
endfunction()

function(zeq_add_sprite_file)
  cmake_parse_arguments(PARSE_ARGV 0 arg "BOUNDS" "TARGET;OUTPUT;PALETTE" "FRAMES;RECTS;DEPENDS")
  _zeq_data_begin(zeq_add_sprite_file)
  if(NOT arg_FRAMES)
    message(FATAL_ERROR "zeq_add_sprite_file(TARGET ${arg_TARGET}): FRAMES lists the frames' PNG pictures, in order")
  endif()
  _zeq_data_sources(frames ${arg_FRAMES})
  _zeq_data_output_path(zeq_add_sprite_file ${arg_TARGET} "${arg_OUTPUT}" "" .qlx "${_zeq_out_dir}" output)
  set(options)
  set(inputs ${frames})
  if(arg_PALETTE)
    _zeq_data_sources(palette "${arg_PALETTE}")
    list(APPEND options --palette "${palette}")
    list(APPEND inputs "${palette}")
  endif()
  if(arg_BOUNDS)
    list(APPEND options --bounds)
  endif()
  foreach(rect ${arg_RECTS})
    list(APPEND options --rect "${rect}")
  endforeach()
  _zeq_data_tool(qlxsprite qlxsprite)
  _zeq_data_rule(zeq_add_sprite_file ${arg_TARGET} "${output}" "Writing the sprite file ${output}"
    RUN COMMAND ${qlxsprite} encode ${options} "${output}" ${frames}
    DEPENDS ${inputs} ${qlxsprite} ${arg_DEPENDS})
endfunction()

function(zeq_add_font)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "TARGET;PSF;GLYPHS;OUTPUT" "DEPENDS")
  _zeq_data_begin(zeq_add_font)
  if(arg_PSF AND arg_GLYPHS OR NOT arg_PSF AND NOT arg_GLYPHS)
    message(FATAL_ERROR "zeq_add_font(TARGET ${arg_TARGET}): give PSF a console font or GLYPHS a glyph text")
  endif()
  if(arg_PSF)
    set(kind psf)
    _zeq_data_sources(source "${arg_PSF}")
  else()
    set(kind text)
    _zeq_data_sources(source "${arg_GLYPHS}")
  endif()
  _zeq_data_output_path(zeq_add_font ${arg_TARGET} "${arg_OUTPUT}" "${source}" .fnt "${_zeq_out_dir}" output)
  _zeq_data_tool(qlxfont qlxfont)
  _zeq_data_rule(zeq_add_font ${arg_TARGET} "${output}" "Building the font ${output}"
    RUN COMMAND ${qlxfont} ${kind} "${source}" "${output}"
    DEPENDS "${source}" ${qlxfont} ${arg_DEPENDS})
endfunction()
