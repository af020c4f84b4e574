#include "host/gtk/display_connection.hpp"

// Xlib's header defines macros (Status, None, Bool) that would clash with names elsewhere: it
// is included here alone.
#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <unistd.h>

#include <string>

#include "host/display_lost.hpp"
#include "support/diagnostics.hpp"

namespace host::gtk {
namespace {

// What the loss writes, made while the display was there: the handler only writes it.
std::string& display_lost_text() {
  static std::string text;
  return text;
}

// Xlib calls this once the connection to the X server is gone, from inside whatever call found
// it, and ends the process itself if it returns; GDK's own handler ends it with nothing said.
// Only a write and _exit run here. The engine's processes end as their connections to this one
// close.
int on_display_lost(Display*) {
  support::write_line(display_lost_text());
  ::_exit(kDisplayLostStatus);
}

}  // namespace

void watch_display_connection(GdkDisplay* display) {
  if (!GDK_IS_X11_DISPLAY(display)) return;
  display_lost_text() = display_lost_line(gdk_display_get_name(display));
  XSetIOErrorHandler(on_display_lost);
}

}  // namespace host::gtk
