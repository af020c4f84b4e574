#pragma once

#include <webkit2/webkit2.h>

#include "host/web_policy.hpp"
#include "support/url.hpp"

namespace host::gtk {

// What an engine permission request is for, in the web policy's terms.
web_policy::Permission permission_of(WebKitPermissionRequest* request);

// The web policy's decision on `permission` for the document `view` shows: the main-frame
// document that committed last, not a navigation still pending, which may already be the page
// location's while a foreign document runs and asks.
web_policy::PermissionDecision decide_permission(WebKitWebView* view,
                                                 web_policy::Permission permission,
                                                 const support::Url& page_location);

// Answers `request` as decide_permission says; every kind is answered, none left to the engine.
void answer_permission(WebKitWebView* view, WebKitPermissionRequest* request,
                       const support::Url& page_location);

}  // namespace host::gtk
