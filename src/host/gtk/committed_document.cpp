#include "host/gtk/committed_document.hpp"

#include <string>

#include "host/loop_fault.hpp"

namespace host::gtk {
namespace {

constexpr const char* kCommittedKey = "tessaline-committed-document";

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_COMMITTED) {
    return;
  }
  const char* address = webkit_web_view_get_uri(view);
  g_object_set_data_full(G_OBJECT(view), kCommittedKey, new std::string(address ? address : ""),
                         [](gpointer text) { delete static_cast<std::string*>(text); });
}

}  // namespace

void track_committed_document(WebKitWebView* view) {
  g_signal_connect(view, "load-changed", G_CALLBACK(guarded_callback<on_load_changed>), nullptr);
}

std::string_view committed_document_address(WebKitWebView* view) {
  const auto* address =
      view ? static_cast<const std::string*>(g_object_get_data(G_OBJECT(view), kCommittedKey))
           : nullptr;
  return address ? std::string_view(*address) : std::string_view();
}

}  // namespace host::gtk
