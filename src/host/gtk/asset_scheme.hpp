#pragma once

#include <webkit2/webkit2.h>

namespace host::gtk {

// Answers `host://localhost` for every web view of the context: this program carries no
// files, so every request gets the not-found answer.
void register_asset_scheme(WebKitWebContext* context);

}  // namespace host::gtk
