/*
 * Sorts an engine permission request into one of the web policy's kinds, has the policy judge that
 * kind against the page location and the committed document's address, and passes the verdict back
 * to the engine as allow or deny.
 */
#include "host/gtk/permissions.hpp"

#include "host/gtk/committed_document.hpp"

namespace host::gtk {

using web_policy::Permission;

// The checks test the request's runtime GObject type, so a null request matches none and comes out
// as kOther.
Permission permission_of(WebKitPermissionRequest* request) {
  if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
    // Camera, microphone and screen capture arrive as one request type; without this flag a screen
    // capture would be judged as kMediaCapture.
    return webkit_user_media_permission_is_for_display_device(
               WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request))
               ? Permission::kDisplayCapture
               : Permission::kMediaCapture;
  }
  if (WEBKIT_IS_DEVICE_INFO_PERMISSION_REQUEST(request)) return Permission::kDeviceInfo;
  if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) return Permission::kNotifications;
  if (WEBKIT_IS_GEOLOCATION_PERMISSION_REQUEST(request)) return Permission::kGeolocation;
  if (WEBKIT_IS_POINTER_LOCK_PERMISSION_REQUEST(request)) return Permission::kPointerLock;
  if (WEBKIT_IS_CLIPBOARD_PERMISSION_REQUEST(request)) return Permission::kClipboardRead;
  if (WEBKIT_IS_MEDIA_KEY_SYSTEM_PERMISSION_REQUEST(request)) return Permission::kMediaKeySystem;
  if (WEBKIT_IS_WEBSITE_DATA_ACCESS_PERMISSION_REQUEST(request)) {
    return Permission::kWebsiteDataAccess;
  }
  if (WEBKIT_IS_INSTALL_MISSING_MEDIA_PLUGINS_PERMISSION_REQUEST(request)) {
    return Permission::kMediaPlugins;
  }
  // A kind not tested above still gets a value, so it reaches the policy and is answered.
  return Permission::kOther;
}

web_policy::PermissionDecision decide_permission(WebKitWebView* view, Permission permission,
                                                 const support::Url& page_location) {
  // Never webkit_web_view_get_uri: it shows a load the view was asked for while the previous
  // document still runs.
  return web_policy::decide_permission(permission, page_location, committed_document_address(view));
}

void answer_permission(WebKitWebView* view, WebKitPermissionRequest* request,
                       const support::Url& page_location) {
  // Only kAllow grants; any other decision falls through to the denial.
  if (decide_permission(view, permission_of(request), page_location) ==
      web_policy::PermissionDecision::kAllow) {
    webkit_permission_request_allow(request);
  } else {
    webkit_permission_request_deny(request);
  }
}

}  // namespace host::gtk
