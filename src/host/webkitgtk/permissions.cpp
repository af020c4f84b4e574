/*
 * Translates the engine's permission request objects into the web policy's kinds by testing their
 * GObject type, and carries the policy's decision back to the same request.
 */
#include "host/webkitgtk/permissions.hpp"

namespace host::webkitgtk {

using web_policy::Permission;

Permission permission_of(WebKitPermissionRequest* request) {
  if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
    // One request type covers both camera or microphone and screen capture. Without this test a
    // request for the screen would pass as kMediaCapture, a kind the policy can grant.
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
  // A request type not tested above lands here, and the policy refuses kOther.
  return Permission::kOther;
}

void answer_permission(WebKitPermissionRequest* request, web_policy::PermissionDecision decision) {
  // Only an explicit kAllow grants; any other value denies.
  if (decision == web_policy::PermissionDecision::kAllow) {
    webkit_permission_request_allow(request);
  } else {
    webkit_permission_request_deny(request);
  }
}

}  // namespace host::webkitgtk
