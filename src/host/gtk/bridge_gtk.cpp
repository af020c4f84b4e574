#include "host/gtk/bridge_gtk.hpp"

namespace host::gtk {

support::Result<void> attach_bridge(WebKitWebView* view, bridge::Bridge& bridge,
                                    const bridge::WebviewLabels& labels) {
  WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view);
  if (manager == nullptr) {
    return support::fail("the web view has no user content manager");
  }
  for (const std::string& text : bridge.page_scripts(labels)) {
    WebKitUserScript* script =
        webkit_user_script_new(text.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(manager, script);
    webkit_user_script_unref(script);
  }
  return {};
}

}  // namespace host::gtk
