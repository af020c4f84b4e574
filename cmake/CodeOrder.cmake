# Links the functions an ordinary run runs first and together in `.text`: those that run from exec
# until the page is idle, then those its commands and a navigation run besides.
#
# The kernel maps a program's code 64 KiB around each page that runs, so the code a run needs,
# spread over the whole program, kept nearly all of it resident, though much of it (error paths,
# limits met only by hostile input, events that did not happen) never runs. `list_file` names those
# functions' sections (bench/code_order.py writes it from profiled runs); this writes the linker's
# own default script with them at the head of `.text` and links `target` with it outside Debug. A
# function the list does not name is only placed with the rest, so a stale list costs memory, never
# behaviour; a linker whose default script cannot be read links as before.

function(tessaline_order_code target list_file)
  set(probe_source ${CMAKE_BINARY_DIR}/code-order-probe.cpp)
  file(WRITE ${probe_source} "int main() { return 0; }\n")
  execute_process(
    COMMAND ${CMAKE_CXX_COMPILER} ${probe_source} -o ${CMAKE_BINARY_DIR}/code-order-probe
            -Wl,--verbose
    OUTPUT_VARIABLE linker_output ERROR_QUIET RESULT_VARIABLE status)
  set(rule "==================================================")
  string(FIND "${linker_output}" "${rule}\n" script_start)
  string(FIND "${linker_output}" "\n${rule}" script_end REVERSE)
  if(NOT status EQUAL 0 OR script_start EQUAL -1 OR script_end LESS_EQUAL script_start)
    message(STATUS "The linker's default script is not readable: the code is linked in its default order")
    return()
  endif()
  string(LENGTH "${rule}\n" rule_length)
  math(EXPR script_start "${script_start} + ${rule_length}")
  math(EXPR script_length "${script_end} - ${script_start}")
  string(SUBSTRING "${linker_output}" ${script_start} ${script_length} script)

  file(STRINGS ${list_file} sections REGEX "^\\.text")
  # The C runtime's start and end code (crt1.o, crti.o, crtbegin.o...) runs in every run too.
  set(placements "    *crt*.o(.text)\n")
  foreach(section IN LISTS sections)
    string(APPEND placements "    *(${section})\n")
  endforeach()
  string(REGEX MATCH "\n  \\.text[ ]*:[ \n]*{\n" text_head "${script}")
  if(NOT text_head OR NOT sections)
    message(STATUS "No .text in the linker's default script: the code is linked in its default order")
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
