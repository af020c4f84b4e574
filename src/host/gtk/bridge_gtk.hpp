#pragma once

#include <webkit2/webkit2.h>

#include "bridge/bridge.hpp"
#include "support/error.hpp"

namespace host::gtk {

// Equips a new web view with the page bridge before its first load: the injected scripts
// (document start, top frame only), the `ipc` scheme of its web context (registered once per
// context) and the "ipc" message handler. The scheme's handler keeps a pointer to the bridge:
// it must outlive every web view of that context.
support::Result<void> attach_bridge(WebKitWebView* view, const bridge::Bridge& bridge,
                                    const protocol::WebviewLabels& labels);

// The labels a web view was attached with; null for a view without the bridge.
const protocol::WebviewLabels* labels_of(WebKitWebView* view);

}  // namespace host::gtk
