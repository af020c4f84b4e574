# One static library per source folder ("layer"), each compiled against an include view that holds
# only the headers it may see, so an include that climbs fails to build.
#
#   tessaline_layer(<target> <folder> [BELOW <folder or header>...] [RUN_ONCE]
#                   [SOURCES <file>...] [GENERATED_HEADERS <header> <file>...]
#                   [EXCLUDE <file name>...] [LINK_PRIVATE <library>...])
#
# <folder> is relative to src/; its *.cpp are the library's sources (less EXCLUDE). BELOW names
# layers defined earlier, so the layers cannot include each other in a cycle: a folder shows its
# own headers and every header that layer's view shows; a header (a path relative to src/ ending
# in .hpp) shows only that header and the headers it reaches, for a layer that may use a few of
# another's. The library links the layers it names. RUN_ONCE builds the library for size outside
# Debug: code that runs once per run, whose pages are memory the run keeps and never reads again.
# SOURCES adds sources the build generates; GENERATED_HEADERS adds generated headers to the
# layer's own view, each as the path it is included by and the file it is. LINK_PRIVATE links
# outside libraries whose headers only this layer sees (the toolkit's, for a backend).
#
# The view is a folder of links under the build tree, one per header. A quoted include is first
# looked up beside the including file, past any view; scripts/check_layers.py rejects includes
# that the compiler would find there.

set(TESSALINE_LAYER_VIEWS ${CMAKE_BINARY_DIR}/layers)
file(REMOVE_RECURSE ${TESSALINE_LAYER_VIEWS})
set_property(GLOBAL PROPERTY TESSALINE_LAYER_FOLDERS "")

# The file a header included as <header> is: a generated one, or src/<header>.
function(_tessaline_header_file header out)
  get_property(generated GLOBAL PROPERTY "TESSALINE_GENERATED_HEADER_${header}")
  if(generated)
    set(${out} ${generated} PARENT_SCOPE)
  else()
    set(${out} ${PROJECT_SOURCE_DIR}/src/${header} PARENT_SCOPE)
  endif()
endfunction()

# Appends to <out> the header and every project header it includes, directly or through others.
# A change to one of them configures the build again, so the view follows its includes.
function(_tessaline_header_closure header out)
  set(pending ${header})
  set(seen "")
  while(pending)
    list(POP_FRONT pending current)
    if(current IN_LIST seen)
      continue()
    endif()
    _tessaline_header_file(${current} file)
    if(NOT EXISTS ${file})
      get_property(generated GLOBAL PROPERTY "TESSALINE_GENERATED_HEADER_${current}")
      if(NOT generated)
        continue()  # not a project header; the compiler says so if it is needed
      endif()
      list(APPEND seen ${current})
      continue()  # generated later; it includes no project header the view lacks
    endif()
    list(APPEND seen ${current})
    set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
    file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" included "${line}")
      list(APPEND pending ${included})
    endforeach()
  endwhile()
  set(${out} ${${out}} ${seen} PARENT_SCOPE)
endfunction()

function(tessaline_layer target folder)
  cmake_parse_arguments(PARSE_ARGV 2 LAYER "RUN_ONCE" ""
                        "BELOW;SOURCES;GENERATED_HEADERS;EXCLUDE;LINK_PRIVATE")
  if(LAYER_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "tessaline_layer(${target}): unknown arguments ${LAYER_UNPARSED_ARGUMENTS}")
  endif()

  set(own_generated "")
  while(LAYER_GENERATED_HEADERS)
    list(POP_FRONT LAYER_GENERATED_HEADERS header file)
    set_property(GLOBAL PROPERTY "TESSALINE_GENERATED_HEADER_${header}" ${file})
    list(APPEND own_generated ${header})
  endwhile()

  file(GLOB own_headers CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR}/src
       ${PROJECT_SOURCE_DIR}/src/${folder}/*.hpp)
  set(view ${own_headers} ${own_generated})
  set(below_targets "")
  foreach(entry IN LISTS LAYER_BELOW)
    if(entry MATCHES "\\.hpp$")
      get_filename_component(entry_folder ${entry} DIRECTORY)
      _tessaline_header_closure(${entry} view)
    else()
      set(entry_folder ${entry})
      get_property(entry_view GLOBAL PROPERTY "TESSALINE_LAYER_VIEW_${entry}")
      list(APPEND view ${entry_view})
    endif()
    get_property(entry_target GLOBAL PROPERTY "TESSALINE_LAYER_TARGET_${entry_folder}")
    if(NOT entry_target)
      message(FATAL_ERROR "tessaline_layer(${target}): ${entry} is in no layer defined before it")
    endif()
    list(APPEND below_targets ${entry_target})
  endforeach()
  list(REMOVE_DUPLICATES view)
  list(REMOVE_DUPLICATES below_targets)

  set(view_folder ${TESSALINE_LAYER_VIEWS}/${target})
  foreach(header IN LISTS view)
    _tessaline_header_file(${header} file)
    get_filename_component(link_folder ${view_folder}/${header} DIRECTORY)
    file(MAKE_DIRECTORY ${link_folder})
    file(CREATE_LINK ${file} ${view_folder}/${header} SYMBOLIC)
  endforeach()

  file(GLOB sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${folder}/*.cpp)
  foreach(excluded IN LISTS LAYER_EXCLUDE)
    list(REMOVE_ITEM sources ${PROJECT_SOURCE_DIR}/src/${folder}/${excluded})
  endforeach()
  add_library(${target} STATIC ${sources} ${LAYER_SOURCES})
  target_include_directories(${target} PRIVATE ${view_folder})
  target_link_libraries(${target} PUBLIC ${below_targets} PRIVATE ${LAYER_LINK_PRIVATE})
  if(LAYER_RUN_ONCE)
    # A target's options come after the build type's flags, so this -Os wins over -O2 or -O3.
    target_compile_options(${target} PRIVATE $<$<NOT:$<CONFIG:Debug>>:-Os>)
  endif()

  set_property(GLOBAL PROPERTY "TESSALINE_LAYER_VIEW_${folder}" ${view})
  set_property(GLOBAL PROPERTY "TESSALINE_LAYER_TARGET_${folder}" ${target})
  set_property(GLOBAL PROPERTY "TESSALINE_LAYER_VIEW_FOLDER_${target}" ${view_folder})
  set_property(GLOBAL APPEND PROPERTY TESSALINE_LAYER_FOLDERS ${folder})
endfunction()

# Compiles <target> (a program) against the include view of the layer <folder>.
function(tessaline_use_layer_view target folder)
  get_property(layer_target GLOBAL PROPERTY "TESSALINE_LAYER_TARGET_${folder}")
  get_property(view_folder GLOBAL PROPERTY "TESSALINE_LAYER_VIEW_FOLDER_${layer_target}")
  target_include_directories(${target} PRIVATE ${view_folder})
endfunction()

# Fails the configuration when a folder of src/ holding C++ belongs to no layer: its files would
# be built by nothing and checked by nothing.
function(tessaline_check_every_folder_is_a_layer)
  get_property(layer_folders GLOBAL PROPERTY TESSALINE_LAYER_FOLDERS)
  file(GLOB_RECURSE files CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR}/src
       ${PROJECT_SOURCE_DIR}/src/*.cpp ${PROJECT_SOURCE_DIR}/src/*.hpp)
  foreach(file IN LISTS files)
    get_filename_component(folder ${file} DIRECTORY)
    if(NOT folder IN_LIST layer_folders)
      if(folder STREQUAL "")
        set(folder ".")
      endif()
      message(FATAL_ERROR "src/${file}: its folder ${folder} is no layer (tessaline_layer)")
    endif()
  endforeach()
endfunction()
