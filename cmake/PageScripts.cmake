# Embeds the page scripts (real .js files) into the binary, as the table that
# src/page_scripts.json describes.
set(TESSALINE_SCRIPT_MANIFEST ${CMAKE_CURRENT_SOURCE_DIR}/src/page_scripts.json)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${TESSALINE_SCRIPT_MANIFEST})

# Every file the manifest names is a dependency of the generated table.
file(READ ${TESSALINE_SCRIPT_MANIFEST} _manifest)
string(JSON _script_count LENGTH "${_manifest}" scripts)
set(_script_files "")
math(EXPR _last_script "${_script_count} - 1")
foreach(_index RANGE ${_last_script})
  string(JSON _file_count LENGTH "${_manifest}" scripts ${_index} files)
  math(EXPR _last_file "${_file_count} - 1")
  foreach(_file_index RANGE ${_last_file})
    string(JSON _file GET "${_manifest}" scripts ${_index} files ${_file_index})
    list(APPEND _script_files ${CMAKE_CURRENT_SOURCE_DIR}/src/${_file})
  endforeach()
endforeach()

set(TESSALINE_GENERATED_DIR ${CMAKE_CURRENT_BINARY_DIR}/generated)
set(TESSALINE_TEMPLATE_NAMES_HPP ${TESSALINE_GENERATED_DIR}/bridge/template_names.hpp)
set(TESSALINE_PAGE_SCRIPTS_CPP ${TESSALINE_GENERATED_DIR}/page_scripts.cpp)
add_custom_command(
  OUTPUT ${TESSALINE_PAGE_SCRIPTS_CPP} ${TESSALINE_TEMPLATE_NAMES_HPP}
  COMMAND ${CMAKE_COMMAND}
    -DMANIFEST=${TESSALINE_SCRIPT_MANIFEST}
    -DOUTPUT_CPP=${TESSALINE_PAGE_SCRIPTS_CPP}
    -DOUTPUT_HPP=${TESSALINE_TEMPLATE_NAMES_HPP}
    -P ${CMAKE_CURRENT_SOURCE_DIR}/cmake/embed_page_scripts.cmake
  DEPENDS ${TESSALINE_SCRIPT_MANIFEST} ${_script_files}
          ${CMAKE_CURRENT_SOURCE_DIR}/cmake/embed_page_scripts.cmake
  COMMENT "Embedding page scripts"
  VERBATIM)
list(APPEND TESSALINE_PAGE_SCRIPTS_CPP ${TESSALINE_TEMPLATE_NAMES_HPP})

# The default window icon: the RGBA pixels of icons/32x32.png, decoded at build time by a
# small program, so the PNG is the only copy of the icon in the tree.
pkg_check_modules(GDK_PIXBUF REQUIRED IMPORTED_TARGET gdk-pixbuf-2.0)
add_executable(embed_icon ${CMAKE_CURRENT_SOURCE_DIR}/cmake/embed_icon.cpp)
target_link_libraries(embed_icon PRIVATE PkgConfig::GDK_PIXBUF)
set(TESSALINE_ICON_CPP ${CMAKE_CURRENT_BINARY_DIR}/generated/default_window_icon.cpp)
add_custom_command(
  OUTPUT ${TESSALINE_ICON_CPP}
  COMMAND embed_icon ${CMAKE_CURRENT_SOURCE_DIR}/icons/32x32.png ${TESSALINE_ICON_CPP}
  DEPENDS embed_icon ${CMAKE_CURRENT_SOURCE_DIR}/icons/32x32.png
  COMMENT "Embedding the default window icon"
  VERBATIM)
