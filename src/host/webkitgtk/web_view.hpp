#pragma once

#include <webkit2/webkit2.h>

#include <memory>
#include <string>

#include "host/backend.hpp"
#include "host/webkitgtk/web_engine.hpp"
#include "support/glib_handle.hpp"

namespace host::webkitgtk {

// A window's web view: how it is made, what the engine may do in it (navigation, responses, new
// windows, dialogs, permissions), and the bridge's primitives (document-start scripts, the
// message port, the committed document). It turns the engine's signals into calls on the
// window's WindowEvents; the toolkit's half puts the view in a window and handles its input.
class WebView {
 public:
  // Makes the view in `engine`'s web context, which outlives it, with the request's settings,
  // scripts and message port; nothing is loaded yet.
  static support::Result<std::unique_ptr<WebView>> create(const WindowRequest& request,
                                                          WindowEvents& events, WebEngine& engine);
  ~WebView();
  WebView(const WebView&) = delete;
  WebView& operator=(const WebView&) = delete;

  WebKitWebView* view() const { return view_.get(); }

  void load(const support::Url& location);
  void run_script(const std::string& script);
  void edit(EditCommand command);
  // A web process that does not answer would not notice its connection close either: a stopped
  // one would stay stopped for good, a busy one runs on until the engine's watchdog aborts it.
  // So one that does not answer is ended, with nothing more reported of it; true if it was.
  bool end_stuck_process();

 private:
  WebView(const WindowRequest& request, WindowEvents& events, WebEngine& engine);

  support::Result<void> build(const WindowRequest& request);
  void connect_view_signals();
  support::Result<void> attach_bridge(const WindowRequest& request);
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
  static gboolean on_load_failed(WebKitWebView* view, WebKitLoadEvent event, gchar* uri,
                                 GError* error, gpointer self);
  static gboolean on_tls_failed(WebKitWebView* view, gchar* uri, GTlsCertificate* certificate,
                                GTlsCertificateFlags errors, gpointer self);
  static void on_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                                    gpointer self);
  static void on_responsiveness(GObject* view, GParamSpec* spec, gpointer self);
  static void on_port_message(WebKitUserContentManager* manager, WebKitJavascriptResult* result,
                              gpointer self);
  static gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self);
  static GtkWidget* on_create(WebKitWebView* view, WebKitNavigationAction* action, gpointer self);
  static gboolean on_script_dialog(WebKitWebView* view, WebKitScriptDialog* dialog, gpointer self);
  static gboolean on_permission(WebKitWebView* view, WebKitPermissionRequest* request,
                                gpointer self);
  static void on_automation_close(WebKitWebView* view, gpointer self);
  // context_menu.cpp: only the items that do something in this program.
  static gboolean on_context_menu(WebKitWebView* view, WebKitContextMenu* menu, GdkEvent* event,
                                  WebKitHitTestResult* hit, gpointer self);

  WindowEvents& events_;
  WebEngine& engine_;
  std::string label_;
  std::string port_name_;
  bool controlled_by_automation_ = false;
  support::GObjectPtr<WebKitUserContentManager> content_manager_;
  support::GObjectPtr<WebKitWebView> view_;
  bool committed_once_ = false;
  // The load that failed last was refused for its certificate.
  bool certificate_failed_ = false;
  // The engine is about to show its error page; its commit is not the page's.
  bool error_page_next_ = false;
  // The navigation the engine asked about last. It asks for subframes too, so a failed main-frame
  // load takes its method only when the addresses agree.
  struct Navigation {
    std::string address;
    std::string method;
  };
  Navigation navigation_;
  // How the main document being loaded was answered, until it commits.
  DocumentResponse main_response_;
};

}  // namespace host::webkitgtk
