# cmake -P script: reads MANIFEST (src/page_scripts.json) and writes
#   OUTPUT_CPP: the table of page scripts, every text a C++ string constant;
#   OUTPUT_HPP: the template value names, as an enum and their spellings.
# Fails on a missing file, a malformed entry, or a template token naming a value the manifest
# does not list, so the program can never meet one at run time.

cmake_minimum_required(VERSION 3.25)

set(_delimiter "js_")
set(_token_start "__TEMPLATE_")
string(LENGTH "${_token_start}" _token_start_length)
get_filename_component(_base ${MANIFEST} DIRECTORY)
file(READ ${MANIFEST} _manifest)

function(raw_literal what text out)
  string(FIND "${text}" ")${_delimiter}\"" _clash)
  if(NOT _clash EQUAL -1)
    message(FATAL_ERROR "page script ${what} contains the raw-string delimiter")
  endif()
  string(LENGTH "${text}" _length)
  set(${out} "std::string_view{R\"${_delimiter}(${text})${_delimiter}\", ${_length}}" PARENT_SCOPE)
endfunction()

function(json_of out type)
  string(JSON _type TYPE "${_manifest}" ${ARGN})
  if(NOT _type STREQUAL type)
    string(REPLACE ";" "." _where "${ARGN}")
    message(FATAL_ERROR "${MANIFEST}: ${_where} is ${_type}, not ${type}")
  endif()
  string(JSON _value GET "${_manifest}" ${ARGN})
  set(${out} "${_value}" PARENT_SCOPE)
endfunction()

function(cpp_bool value out)
  if(value)
    set(${out} "true" PARENT_SCOPE)
  else()
    set(${out} "false" PARENT_SCOPE)
  endif()
endfunction()

# Writes `text` to `path` only when it changed, so an unchanged header rebuilds nothing.
function(write_if_changed path text)
  file(WRITE ${path}.new "${text}")
  file(COPY_FILE ${path}.new ${path} ONLY_IF_DIFFERENT)
  file(REMOVE ${path}.new)
endfunction()

# Template value names, and the enum that names them in C++.
string(JSON _name_count LENGTH "${_manifest}" template_values)
math(EXPR _last_name "${_name_count} - 1")
set(_names "")
set(_enumerators "")
set(_spellings "")
foreach(_index RANGE ${_last_name})
  json_of(_name STRING template_values ${_index})
  if(NOT _name MATCHES "^[a-z][a-z0-9_]*$")
    message(FATAL_ERROR "${MANIFEST}: template value name '${_name}' is not a lower-case word")
  endif()
  list(APPEND _names ${_name})
  string(REPLACE "_" ";" _words "${_name}")
  set(_enumerator "k")
  foreach(_word IN LISTS _words)
    string(SUBSTRING "${_word}" 0 1 _first)
    string(SUBSTRING "${_word}" 1 -1 _rest)
    string(TOUPPER "${_first}" _first)
    string(APPEND _enumerator "${_first}${_rest}")
  endforeach()
  string(APPEND _enumerators "  ${_enumerator},\n")
  string(APPEND _spellings "    \"${_name}\",\n")
endforeach()

# Every token of a templated text must name a listed value; the run-time scan stops a name at
# the first "__", and so does this one.
function(check_tokens script text)
  set(_rest "${text}")
  while(TRUE)
    string(FIND "${_rest}" "${_token_start}" _start)
    if(_start EQUAL -1)
      break()
    endif()
    math(EXPR _name_start "${_start} + ${_token_start_length}")
    string(SUBSTRING "${_rest}" ${_name_start} -1 _rest)
    string(FIND "${_rest}" "__" _end)
    if(_end EQUAL -1)
      message(FATAL_ERROR "page script ${script} has an unterminated template token")
    endif()
    string(SUBSTRING "${_rest}" 0 ${_end} _name)
    if(NOT _name IN_LIST _names)
      message(FATAL_ERROR
        "page script ${script} names the template value '${_name}', which ${MANIFEST} does not list")
    endif()
    math(EXPR _after "${_end} + 2")
    string(SUBSTRING "${_rest}" ${_after} -1 _rest)
  endwhile()
endfunction()

json_of(_before STRING group_scope before)
json_of(_after STRING group_scope after)
raw_literal(group_scope.before "${_before}" _before)
raw_literal(group_scope.after "${_after}" _after)

set(_texts "")
set(_rows "")
set(_seen "")
string(JSON _script_count LENGTH "${_manifest}" scripts)
math(EXPR _last_script "${_script_count} - 1")
foreach(_index RANGE ${_last_script})
  json_of(_name STRING scripts ${_index} name)
  if(NOT _name MATCHES "^[a-z][a-z0-9_]*$" OR _name IN_LIST _seen)
    message(FATAL_ERROR "${MANIFEST}: script name '${_name}' is not a new lower-case word")
  endif()
  list(APPEND _seen ${_name})
  json_of(_templated BOOLEAN scripts ${_index} templated)
  json_of(_global_api BOOLEAN scripts ${_index} global_api)
  json_of(_group STRING scripts ${_index} group)
  if(NOT _group MATCHES "^[a-z_]*$")
    message(FATAL_ERROR "${MANIFEST}: script ${_name} has the group '${_group}'")
  endif()
  json_of(_wrap STRING scripts ${_index} wrap)
  if(_wrap STREQUAL "group_scope")
    set(_wrapped ON)
  elseif(_wrap STREQUAL "none")
    set(_wrapped OFF)
  else()
    message(FATAL_ERROR "${MANIFEST}: script ${_name} has the wrap '${_wrap}' (none or group_scope)")
  endif()

  string(JSON _file_count LENGTH "${_manifest}" scripts ${_index} files)
  if(_file_count EQUAL 0)
    message(FATAL_ERROR "${MANIFEST}: script ${_name} has no files")
  endif()
  math(EXPR _last_file "${_file_count} - 1")
  set(_text "")
  foreach(_file_index RANGE ${_last_file})
    json_of(_file STRING scripts ${_index} files ${_file_index})
    set(_path ${_base}/${_file})
    if(NOT EXISTS ${_path})
      message(FATAL_ERROR "page script ${_name}: missing file ${_path}")
    endif()
    file(READ ${_path} _part)
    if(_file_index EQUAL 0)
      set(_text "${_part}")
    else()
      string(APPEND _text "\n${_part}")
    endif()
  endforeach()

  if(_templated)
    check_tokens(${_name} "${_text}")
  else()
    string(FIND "${_text}" "${_token_start}" _token)
    if(NOT _token EQUAL -1)
      message(FATAL_ERROR "page script ${_name} holds a template token but is not templated")
    endif()
  endif()

  raw_literal(${_name} "${_text}" _literal)
  string(APPEND _texts "constexpr std::string_view k${_index}Text = ${_literal};\n")
  cpp_bool(${_templated} _templated)
  cpp_bool(${_wrapped} _wrapped)
  cpp_bool(${_global_api} _global_api)
  string(APPEND _rows
    "    {\"${_name}\", \"${_group}\", ${_templated}, ${_wrapped}, ${_global_api}, k${_index}Text},\n")
endforeach()

write_if_changed(${OUTPUT_HPP} "\
// Generated from src/page_scripts.json; do not edit.
#pragma once

#include <array>
#include <string_view>

namespace bridge {

// The values a page script may name in a template token, in the manifest's order.
enum class TemplateName {
${_enumerators}};

inline constexpr std::array<std::string_view, ${_name_count}> kTemplateNames{
${_spellings}};

}  // namespace bridge
")

write_if_changed(${OUTPUT_CPP} "\
// Generated from src/page_scripts.json and the .js files it names; do not edit.
#include <array>

#include \"bridge/page_scripts.hpp\"

namespace bridge {
namespace {

${_texts}
constexpr std::array<PageScript, ${_script_count}> kTable{{
${_rows}}};

}  // namespace

const std::span<const PageScript> kPageScripts{kTable};
const std::string_view kGroupScopeBefore = ${_before};
const std::string_view kGroupScopeAfter = ${_after};

}  // namespace bridge
")
