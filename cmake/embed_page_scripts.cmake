# cmake -P script: writes OUTPUT, a C++ file holding every page script as a string constant.
# The global page API script is the concatenation of the files listed in API_ORDER.

set(_delimiter "js_")

function(append_constant name text)
  string(FIND "${text}" ")${_delimiter}\"" _clash)
  if(NOT _clash EQUAL -1)
    message(FATAL_ERROR "page script ${name} contains the raw-string delimiter")
  endif()
  string(LENGTH "${text}" _length)
  file(APPEND ${OUTPUT} "const std::string_view ${name}{R\"${_delimiter}(${text})${_delimiter}\", ${_length}};\n")
endfunction()

function(read_script path out)
  if(NOT EXISTS ${path})
    message(FATAL_ERROR "missing page script ${path}")
  endif()
  file(READ ${path} _text)
  set(${out} "${_text}" PARENT_SCOPE)
endfunction()

file(WRITE ${OUTPUT} "// Generated from the .js files under src/; do not edit.\n#include \"bridge/page_scripts.hpp\"\n\nnamespace bridge::page_scripts {\n")
foreach(_pair
    kMessagePort=message_port kBridgeObject=bridge_object kTransport=transport
    kMetadata=metadata kCore=core kPath=path kEvent=event kWindowDrag=window_drag
    kWebviewPrint=webview_print)
  string(REPLACE "=" ";" _pair "${_pair}")
  list(GET _pair 0 _name)
  list(GET _pair 1 _file)
  read_script(${SCRIPT_DIR}/${_file}.js _text)
  append_constant(${_name} "${_text}")
endforeach()

file(STRINGS ${API_ORDER} _parts REGEX "[^ \t]")
set(_api "")
set(_first TRUE)
foreach(_part IN LISTS _parts)
  string(STRIP "${_part}" _part)
  read_script(${SCRIPT_DIR}/api/${_part} _text)
  if(_first)
    set(_api "${_text}")
    set(_first FALSE)
  else()
    string(APPEND _api "\n${_text}")
  endif()
endforeach()
append_constant(kGlobalApi "${_api}")
file(APPEND ${OUTPUT} "}  // namespace bridge::page_scripts\n\nnamespace shell::page_scripts {\n")
read_script(${SHELL_DIR}/link_handler.js _text)
append_constant(kLinkHandler "${_text}")
read_script(${SHELL_DIR}/shell_api.js _text)
append_constant(kShellApi "${_text}")
file(APPEND ${OUTPUT} "}  // namespace shell::page_scripts\n")
