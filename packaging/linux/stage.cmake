# cmake -P script: lays out the desktop files under STAGE/share as they are installed, named by
# the identifier the program carries, and writes STAGE/package_data.cmake for the package step.
# Takes PACKAGE_DATA (the program printing the records' values), SOURCE_DIR, STAGE, EXECUTABLE,
# PROJECT_NAME, PROJECT_VERSION, RELEASE_DATE (YYYY-MM-DD) and MAINTAINER.
execute_process(COMMAND ${PACKAGE_DATA} OUTPUT_VARIABLE _output RESULT_VARIABLE _status)
if(NOT _status EQUAL 0)
  message(FATAL_ERROR "${PACKAGE_DATA} failed: ${_status}")
endif()
string(REPLACE "\n" ";" _lines "${_output}")
set(_icons "")
foreach(_line IN LISTS _lines)
  if(_line MATCHES "^([a-z_]+)=(.*)$")
    if(CMAKE_MATCH_1 STREQUAL "icon")
      list(APPEND _icons "${CMAKE_MATCH_2}")
    else()
      set(PACKAGE_${CMAKE_MATCH_1} "${CMAKE_MATCH_2}")
    endif()
  endif()
endforeach()

# The build's own name and version must be the program's.
if(NOT PACKAGE_version STREQUAL PROJECT_VERSION OR NOT PACKAGE_package_name STREQUAL PROJECT_NAME)
  message(FATAL_ERROR "the program says ${PACKAGE_package_name} ${PACKAGE_version}; "
                      "CMakeLists.txt says ${PROJECT_NAME} ${PROJECT_VERSION}")
endif()
if(NOT PACKAGE_identifier MATCHES "^[A-Za-z_][A-Za-z0-9_-]*(\\.[A-Za-z_][A-Za-z0-9_-]*)+$")
  message(FATAL_ERROR "not a reverse-domain identifier: ${PACKAGE_identifier}")
endif()

# The long description, one paragraph in lines short enough for a package's control file.
file(READ ${SOURCE_DIR}/packaging/linux/description.txt _description)
string(CONFIGURE "${_description}" PACKAGE_long_description @ONLY)
string(STRIP "${PACKAGE_long_description}" PACKAGE_long_description)

# The menu category, for the desktop entry and the software centre alike.
set(CATEGORY Network)

# Texts as XML character data.
foreach(_key product_name description authors long_description)
  string(REPLACE "&" "&amp;" _text "${PACKAGE_${_key}}")
  string(REPLACE "<" "&lt;" _text "${_text}")
  string(REPLACE ">" "&gt;" XML_${_key} "${_text}")
endforeach()

file(REMOVE_RECURSE ${STAGE}/share)
set(_templates ${SOURCE_DIR}/packaging/linux)
configure_file(${_templates}/desktop-entry.in
  ${STAGE}/share/applications/${PACKAGE_identifier}.desktop @ONLY)
configure_file(${_templates}/metainfo.xml.in
  ${STAGE}/share/metainfo/${PACKAGE_identifier}.metainfo.xml @ONLY)
set(_doc ${STAGE}/share/doc/${PACKAGE_package_name})
string(SUBSTRING "${RELEASE_DATE}" 0 4 YEAR)
configure_file(${_templates}/copyright.in ${_doc}/copyright @ONLY)
# The package's change log, compressed as Debian's tools expect (best compression, no time
# stamp in the header).
execute_process(COMMAND date -u -R -d "${RELEASE_DATE} 12:00" OUTPUT_VARIABLE CHANGELOG_DATE
  OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
configure_file(${_templates}/changelog.in ${_doc}/changelog @ONLY)
execute_process(COMMAND gzip -9n ${_doc}/changelog COMMAND_ERROR_IS_FATAL ANY)
string(TOUPPER "${EXECUTABLE}" MANUAL_NAME)
set(_manual ${STAGE}/share/man/man1/${EXECUTABLE}.1)
configure_file(${_templates}/manual.1.in ${_manual} @ONLY)
execute_process(COMMAND gzip -9n ${_manual} COMMAND_ERROR_IS_FATAL ANY)

# Each PNG of the icon set goes to the theme folder its name and pixel size say: NxN.png is
# N pixels square, NxN@Sx.png is N*S pixels square and goes to NxN@S.
foreach(_icon IN LISTS _icons)
  get_filename_component(_name ${_icon} NAME)
  if(NOT _name MATCHES "\\.png$")
    continue()
  endif()
  if(NOT _name MATCHES "^([0-9]+)x([0-9]+)(@([0-9]+)x)?\\.png$" OR
     NOT CMAKE_MATCH_1 STREQUAL CMAKE_MATCH_2)
    message(FATAL_ERROR "an icon name that gives no square size: ${_icon}")
  endif()
  set(_size ${CMAKE_MATCH_1})
  set(_scale 1)
  set(_folder "${_size}x${_size}")
  if(CMAKE_MATCH_4)
    set(_scale ${CMAKE_MATCH_4})
    set(_folder "${_folder}@${_scale}")
  endif()
  # A PNG's width and height are the big-endian words at bytes 16 and 20.
  file(READ ${SOURCE_DIR}/${_icon} _header OFFSET 16 LIMIT 8 HEX)
  string(SUBSTRING ${_header} 0 8 _width_hex)
  string(SUBSTRING ${_header} 8 8 _height_hex)
  math(EXPR _width "0x${_width_hex}")
  math(EXPR _height "0x${_height_hex}")
  math(EXPR _pixels "${_size} * ${_scale}")
  if(NOT _width EQUAL _pixels OR NOT _height EQUAL _pixels)
    message(FATAL_ERROR "${_icon} is ${_width}x${_height} pixels, not ${_pixels}x${_pixels}")
  endif()
  file(MAKE_DIRECTORY ${STAGE}/share/icons/hicolor/${_folder}/apps)
  file(COPY_FILE ${SOURCE_DIR}/${_icon}
    ${STAGE}/share/icons/hicolor/${_folder}/apps/${PACKAGE_identifier}.png)
endforeach()

file(WRITE ${STAGE}/package_data.cmake.new "")
foreach(_key identifier product_name version package_name description authors long_description)
  # As a CMake quoted argument.
  string(REGEX REPLACE "([\\\"$])" "\\\\\\1" _quoted "${PACKAGE_${_key}}")
  file(APPEND ${STAGE}/package_data.cmake.new "set(TESSALINE_PACKAGE_${_key} \"${_quoted}\")\n")
endforeach()
file(COPY_FILE ${STAGE}/package_data.cmake.new ${STAGE}/package_data.cmake ONLY_IF_DIFFERENT)
file(REMOVE ${STAGE}/package_data.cmake.new)
file(TOUCH ${STAGE}/stamp)
