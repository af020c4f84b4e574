# Links the functions that run from exec until the page is idle first and together in `.text`.
#
# The kernel maps a program's code 64 KiB around each page that runs, so start-up code spread over
# the whole program kept nearly all of it resident, though most of it (the command path, the error
# paths, the window events) had not run and may never run. `cmake/start-up-code.txt` names those
# functions' sections (bench/start_up_code.py writes it from a profiled run); this writes the
# linker's own default script with them at the head of `.text` and links `target` with it outside
# Debug. A function the list does not name is only placed with the rest, so a stale list costs
# memory, never behaviour; a linker whose default script cannot be read links as before.

function(tessaline_place_start_up_code target list_file)
  set(probe_source ${CMAKE_BINARY_DIR}/start-up-code-probe.cpp)
  file(WRITE ${probe_source} "int main() { return 0; }\n")
  execute_process(
    COMMAND ${CMAKE_CXX_COMPILER} ${probe_source} -o ${CMAKE_BINARY_DIR}/start-up-code-probe
            -Wl,--verbose
    OUTPUT_VARIABLE linker_output ERROR_QUIET RESULT_VARIABLE status)
  set(rule "==================================================")
  string(FIND "${linker_output}" "${rule}\n" script_start)
  string(FIND "${linker_output}" "\n${rule}" script_end REVERSE)
  if(NOT status EQUAL 0 OR script_start EQUAL -1 OR script_end LESS_EQUAL script_start)
    message(STATUS "The linker's default script is not readable: start-up code is not grouped")
    return()
  endif()
  string(LENGTH "${rule}\n" rule_length)
  math(EXPR script_start "${script_start} + ${rule_length}")
  math(EXPR script_length "${script_end} - ${script_start}")
  string(SUBSTRING "${linker_output}" ${script_start} ${script_length} script)

  file(STRINGS ${list_file} sections REGEX "^\\.text")
  set(placements "")
  foreach(section IN LISTS sections)
    string(APPEND placements "    *(${section})\n")
  endforeach()
  string(REGEX MATCH "\n  \\.text[ ]*:[ \n]*{\n" text_head "${script}")
  if(NOT text_head OR NOT placements)
    message(STATUS "No .text in the linker's default script: start-up code is not grouped")
    return()
  endif()
  string(REPLACE "${text_head}" "${text_head}${placements}" script "${script}")

  set(script_file ${CMAKE_BINARY_DIR}/tessaline.ld)
  file(WRITE ${script_file}.new "${script}")
  file(COPY_FILE ${script_file}.new ${script_file} ONLY_IF_DIFFERENT)
  file(REMOVE ${script_file}.new)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${list_file})
  target_link_options(${target} PRIVATE $<$<NOT:$<CONFIG:Debug>>:LINKER:-T,${script_file}>)
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${script_file})
endfunction()
