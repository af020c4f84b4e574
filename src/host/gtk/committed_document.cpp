/*
 * Stores the address of the last committed main-frame document on the web view itself, under a
 * single key, when the load signal says so, and reads it back from there on request.
 */
#include "host/gtk/committed_document.hpp"

#include <memory>
#include <string>

#include "host/loop_fault.hpp"
#include "support/glib_handle.hpp"
#include "support/startup_mark.hpp"

namespace host::gtk {
namespace {

constexpr const char* kCommittedKey = "tessaline-committed-document";

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_COMMITTED) {
    return;
  }
  const char* address = webkit_web_view_get_uri(view);
  // Nothing is stored before the first commit, so this marks it once per view; the test has to
  // precede the store below.
  if (!support::owned_data<std::string>(view, kCommittedKey))
    support::startup_mark("load-committed");
  support::set_owned_data(view, kCommittedKey,
                          std::make_unique<std::string>(address ? address : ""));
}

}  // namespace

void track_committed_document(WebKitWebView* view) {
  g_signal_connect(view, "load-changed", G_CALLBACK(guarded_callback<on_load_changed>), nullptr);
}

// The result points into the stored string, so copy it if it must outlast the next commit.
std::string_view committed_document_address(WebKitWebView* view) {
  const auto* address = view ? support::owned_data<std::string>(view, kCommittedKey) : nullptr;
  return address ? std::string_view(*address) : std::string_view();
}

}  // namespace host::gtk
