#pragma once

#include <webkit2/webkit2.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/glib_handle.hpp"

namespace host::gtk {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// Bytes that own `data` until the engine lets go of them; nothing is copied.
template <class Container>
support::GBytesPtr bytes_owning(Container data) {
  auto* owned = new Container(std::move(data));
  return support::GBytesPtr(g_bytes_new_with_free_func(
      owned->data(), owned->size(), [](gpointer held) { delete static_cast<Container*>(held); },
      owned));
}

// Answers a scheme request: the status with its standard reason phrase, the headers, the
// content type (none when empty) and the body.
void respond(WebKitURISchemeRequest* request, unsigned status, const HeaderList& headers,
             std::string_view content_type, support::GBytesPtr body);

}  // namespace host::gtk
