#pragma once

#include <string_view>

#include "host/backend.hpp"
#include "host/webkitgtk/web_engine.hpp"

namespace host::webkitgtk {

// Sends every request of `scheme` in `engine`'s web context to `handler` as a SchemeRequest.
// The scheme is registered secure, or an HTTPS page's fetch of it is blocked as mixed content
// before any answer, and CORS-enabled, so its responses' headers decide what other origins may
// read. `engine` and the handler live as long as the web context.
void register_scheme(WebEngine& engine, std::string_view scheme, const SchemeHandler& handler);

}  // namespace host::webkitgtk
