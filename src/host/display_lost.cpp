/*
 * Builds the diagnostic line for a lost display, passing the display's name through
 * shown_fault_text before joining it in.
 */
#include "host/display_lost.hpp"

#include "host/loop_fault.hpp"
#include "support/diagnostics.hpp"

namespace host {

std::string display_lost_line(std::string_view display_name) {
  return support::diagnostic_line("lost the connection to the display " +
                                  shown_fault_text(display_name) + "; ending");
}

}  // namespace host
