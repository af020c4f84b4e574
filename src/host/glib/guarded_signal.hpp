#pragma once

#include <glib-object.h>

#include "host/loop_fault.hpp"

namespace host {

// Every handler runs guarded: an exception must not cross back into the toolkit or the
// engine. `OnFault` is what a handler that answers a value answers when it faults.
template <auto Handler, auto... OnFault>
void connect_guarded(gpointer instance, const char* signal, gpointer self) {
  g_signal_connect(instance, signal, G_CALLBACK((guarded_callback<Handler, OnFault...>)), self);
}

}  // namespace host
