# Embeds the page scripts (real .js files) into the binary as C++ string constants.
set(TESSALINE_SCRIPT_DIR ${CMAKE_CURRENT_SOURCE_DIR}/src/bridge/scripts)
set(TESSALINE_SHELL_DIR ${CMAKE_CURRENT_SOURCE_DIR}/src/shell)
set(TESSALINE_API_ORDER ${TESSALINE_SCRIPT_DIR}/api/order.txt)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${TESSALINE_API_ORDER})

file(STRINGS ${TESSALINE_API_ORDER} _api_parts REGEX "[^ \t]")
set(_api_files "")
foreach(_part IN LISTS _api_parts)
  list(APPEND _api_files ${TESSALINE_SCRIPT_DIR}/api/${_part})
endforeach()
file(GLOB _single_scripts CONFIGURE_DEPENDS ${TESSALINE_SCRIPT_DIR}/*.js ${TESSALINE_SHELL_DIR}/*.js)

set(TESSALINE_PAGE_SCRIPTS_CPP ${CMAKE_CURRENT_BINARY_DIR}/generated/page_scripts.cpp)
add_custom_command(
  OUTPUT ${TESSALINE_PAGE_SCRIPTS_CPP}
  COMMAND ${CMAKE_COMMAND}
    -DSCRIPT_DIR=${TESSALINE_SCRIPT_DIR}
    -DSHELL_DIR=${TESSALINE_SHELL_DIR}
    -DAPI_ORDER=${TESSALINE_API_ORDER}
    -DOUTPUT=${TESSALINE_PAGE_SCRIPTS_CPP}
    -P ${CMAKE_CURRENT_SOURCE_DIR}/cmake/embed_page_scripts.cmake
  DEPENDS ${_single_scripts} ${_api_files} ${TESSALINE_API_ORDER}
          ${CMAKE_CURRENT_SOURCE_DIR}/cmake/embed_page_scripts.cmake
  COMMENT "Embedding page scripts"
  VERBATIM)

# The default window icon: the raw 32x32 RGBA pixels of icons/32x32.png.
set(TESSALINE_ICON_CPP ${CMAKE_CURRENT_BINARY_DIR}/generated/default_window_icon.cpp)
add_custom_command(
  OUTPUT ${TESSALINE_ICON_CPP}
  COMMAND ${CMAKE_COMMAND} -DINPUT=${CMAKE_CURRENT_SOURCE_DIR}/icons/32x32.rgba
    -DOUTPUT=${TESSALINE_ICON_CPP} -P ${CMAKE_CURRENT_SOURCE_DIR}/cmake/embed_icon.cmake
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/icons/32x32.rgba ${CMAKE_CURRENT_SOURCE_DIR}/cmake/embed_icon.cmake
  COMMENT "Embedding the default window icon"
  VERBATIM)
list(APPEND TESSALINE_PAGE_SCRIPTS_CPP ${TESSALINE_ICON_CPP})
