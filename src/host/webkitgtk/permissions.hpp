#pragma once

#include <webkit2/webkit2.h>

#include "host/web_policy.hpp"

namespace host::webkitgtk {

// What an engine permission request is for, in the web policy's terms.
web_policy::Permission permission_of(WebKitPermissionRequest* request);

// Carries out `decision` on `request`.
void answer_permission(WebKitPermissionRequest* request, web_policy::PermissionDecision decision);

}  // namespace host::webkitgtk
