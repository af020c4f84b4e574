#pragma once

#include <webkit2/webkit2.h>

#include <memory>

#include "host/backend.hpp"

namespace host::webkitgtk {

// The string `text` the engine handed over in `result` as a port message, which stays the
// engine's own string until its turn comes.
std::unique_ptr<PortMessage> port_message_of(WebKitJavascriptResult* result, JSCValue* text);

}  // namespace host::webkitgtk
