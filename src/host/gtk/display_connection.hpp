#pragma once

#include <gdk/gdk.h>

namespace host::gtk {

// On X11, the loss of the connection to the X server ends the process at once with one line on
// standard error naming the display and host::kDisplayLostStatus. Called once the toolkit has
// opened `display`; on other displays it does nothing.
void watch_display_connection(GdkDisplay* display);

}  // namespace host::gtk
