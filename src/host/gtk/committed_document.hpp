#pragma once

#include <webkit2/webkit2.h>

#include <string_view>

namespace host::gtk {

// Follows which document a web view's main frame shows. The view's own address changes as soon
// as a navigation starts, while the old document still runs and can still post messages or ask
// for devices; trust is decided on the document that committed, never on one still pending.
// Call once, before the view's first load.
void track_committed_document(WebKitWebView* view);

// The address of the main-frame document that committed last; empty before the first commit
// or for a view that is not tracked.
std::string_view committed_document_address(WebKitWebView* view);

}  // namespace host::gtk
