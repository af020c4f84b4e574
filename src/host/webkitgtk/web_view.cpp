// The window's web view: how it is made, what the engine may do in it, and the bridge's
// primitives (document-start scripts, the message port, the committed document).
#include "host/webkitgtk/web_view.hpp"

#include <memory>
#include <string>
#include <utility>

#include "host/glib/guarded_signal.hpp"
#include "host/web_policy.hpp"
#include "host/webkitgtk/permissions.hpp"
#include "host/webkitgtk/port_message.hpp"
#include "support/startup_mark.hpp"

namespace host::webkitgtk {

WebView::WebView(const WindowRequest& request, WindowEvents& events, WebEngine& engine)
    : events_(events),
      engine_(engine),
      label_(request.config.label),
      port_name_(request.port_name),
      controlled_by_automation_(request.controlled_by_automation) {}

support::Result<std::unique_ptr<WebView>> WebView::create(const WindowRequest& request,
                                                          WindowEvents& events, WebEngine& engine) {
  std::unique_ptr<WebView> view(new WebView(request, events, engine));
  if (auto built = view->build(request); !built) {
    return std::unexpected(built.error());
  }
  return view;
}

WebView::~WebView() {
  if (view_) {
    engine_.views.remove(view_.get());
    g_signal_handlers_disconnect_by_data(view_.get(), this);
  }
  if (content_manager_) g_signal_handlers_disconnect_by_data(content_manager_.get(), this);
}

bool WebView::end_stuck_process() {
  if (!view_) return false;
  WebKitWebView* view = view_.get();
  if (webkit_web_view_get_is_web_process_responsive(view)) return false;
  g_signal_handlers_disconnect_by_data(view, this);
  webkit_web_view_terminate_web_process(view);
  return true;
}

support::Result<void> WebView::build(const WindowRequest& request) {
  const settings::WindowConfig& config = request.config;
  content_manager_ = support::adopt(webkit_user_content_manager_new());
  // Whether an automation client may drive the view is fixed when the view is made.
  auto* view = static_cast<WebKitWebView*>(g_object_new(
      WEBKIT_TYPE_WEB_VIEW, "web-context", engine_.context(), "user-content-manager",
      content_manager_.get(), "is-controlled-by-automation", controlled_by_automation_, nullptr));
  if (view == nullptr) {
    return support::fail("runtime error: failed to create webview: the web engine made none");
  }
  view_ = support::retain(view);
  engine_.views.add(view, label_);
  engine_.view_made(view, controlled_by_automation_);

  WebKitSettings* web_settings = webkit_web_view_get_settings(view);
  webkit_settings_set_enable_developer_extras(web_settings, FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(web_settings, FALSE);
  webkit_settings_set_enable_media_stream(web_settings, TRUE);
  if (request.mock_capture_devices) {
    webkit_settings_set_enable_mock_capture_devices(web_settings, TRUE);
  }
  webkit_settings_set_enable_javascript(web_settings, !config.javascript_disabled);
  if (config.user_agent) {
    webkit_settings_set_user_agent(web_settings, config.user_agent->c_str());
  }
  connect_view_signals();
  if (auto attached = attach_bridge(request); !attached) {
    return support::fail("runtime error: failed to create webview: " + attached.error().message);
  }
  return {};
}

void WebView::connect_view_signals() {
  WebKitWebView* view = view_.get();
  // The engine's own answers: its default policy, no new window, no dialog; permissions as the
  // policy decides.
  connect_guarded<on_decide_policy, FALSE>(view, "decide-policy", this);
  connect_guarded<on_create, nullptr>(view, "create", this);
  connect_guarded<on_script_dialog, TRUE>(view, "script-dialog", this);
  connect_guarded<on_permission, FALSE>(view, "permission-request", this);
  // Only the items that do something in this program (context_menu.cpp).
  connect_guarded<on_context_menu, TRUE>(view, "context-menu", this);
  // A client closing its browsing context closes the window as its close button does. The
  // engine sends a page's own window.close() the same way, so only automated runs answer it.
  if (controlled_by_automation_) connect_guarded<on_automation_close>(view, "close", this);
}

support::Result<void> WebView::attach_bridge(const WindowRequest& request) {
  WebKitUserContentManager* manager = content_manager_.get();
  if (!webkit_user_content_manager_register_script_message_handler(manager, port_name_.c_str())) {
    return support::fail("the \"" + port_name_ + "\" message handler is already registered");
  }
  // Messages are trusted as coming from the document that committed.
  connect_guarded<on_load_changed>(view_.get(), "load-changed", this);
  connect_guarded<on_load_failed, FALSE>(view_.get(), "load-failed", this);
  connect_guarded<on_tls_failed, FALSE>(view_.get(), "load-failed-with-tls-errors", this);
  connect_guarded<on_process_terminated>(view_.get(), "web-process-terminated", this);
  connect_guarded<on_responsiveness>(view_.get(), "notify::is-web-process-responsive", this);
  const std::string signal = "script-message-received::" + port_name_;
  connect_guarded<on_port_message>(manager, signal.c_str(), this);
  for (const std::string& text : request.document_start_scripts) {
    const support::Handle<WebKitUserScript, webkit_user_script_unref> script(
        webkit_user_script_new(text.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
    webkit_user_content_manager_add_script(manager, script.get());
  }
  return {};
}

// The view's own address changes as soon as a navigation starts, while the old document still
// runs and can still post messages or ask for devices: trust follows the commit, never
// webkit_web_view_get_uri at the time of a request.
void WebView::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  auto* self = static_cast<WebView*>(data);
  // A load starts the network process, or a new one after the last ended.
  self->engine_.network_process.find();
  if (event == WEBKIT_LOAD_STARTED) {
    // The answer of a load that did not commit is not the next document's.
    self->main_response_ = {};
    return;
  }
  if (event != WEBKIT_LOAD_COMMITTED) {
    return;
  }
  DocumentResponse response = std::exchange(self->main_response_, {});
  if (std::exchange(self->error_page_next_, false)) {
    self->events_.document_committed("", {});
    return;
  }
  if (!self->committed_once_) support::startup_mark("load-committed");
  self->committed_once_ = true;
  const char* address = webkit_web_view_get_uri(view);
  self->events_.document_committed(address ? address : "", std::move(response));
}

namespace {

constexpr const char* kEngineErrorDomain = "WebKitErrorDomain";
constexpr int kEngineInternalError = 300;

LoadFailure failure_of(const GError* error, bool certificate_failed) {
  if (certificate_failed || error->domain == G_TLS_ERROR) return LoadFailure::kCertificate;
  if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
      g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
    return LoadFailure::kCancelled;
  }
  if (error->domain == WEBKIT_POLICY_ERROR) return LoadFailure::kPolicy;
  // What a load ends in when the network process ended under it ("WebKit encountered an
  // internal error"): the engine's own domain, which it exports no name for.
  if (error->domain == g_quark_try_string(kEngineErrorDomain) &&
      error->code == kEngineInternalError) {
    return LoadFailure::kInternal;
  }
  if (error->domain == G_RESOLVER_ERROR) return LoadFailure::kNetwork;
  if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_TRANSPORT)) {
    return LoadFailure::kNetwork;
  }
  if (error->domain == G_IO_ERROR) {
    switch (error->code) {
      case G_IO_ERROR_CONNECTION_REFUSED:
      case G_IO_ERROR_CONNECTION_CLOSED:  // also a broken pipe
      case G_IO_ERROR_HOST_NOT_FOUND:
      case G_IO_ERROR_HOST_UNREACHABLE:
      case G_IO_ERROR_NETWORK_UNREACHABLE:
      case G_IO_ERROR_NOT_CONNECTED:
      case G_IO_ERROR_TIMED_OUT:
      case G_IO_ERROR_PROXY_FAILED:
        return LoadFailure::kNetwork;
      default:
        break;
    }
  }
  return LoadFailure::kOther;
}

}  // namespace

gboolean WebView::on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error,
                                 gpointer data) {
  auto* self = static_cast<WebView*>(data);
  const LoadFailure kind = failure_of(error, std::exchange(self->certificate_failed_, false));
  FailedLoad load{.kind = kind, .address = uri ? uri : ""};
  // The method is known from the navigation's decision when that was this load's.
  if (self->navigation_.address == load.address) load.method = self->navigation_.method;
  self->main_response_ = {};
  // The engine shows its error page for every failure but these.
  self->error_page_next_ =
      kind != LoadFailure::kCancelled &&
      !g_error_matches(error, WEBKIT_POLICY_ERROR,
                       WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE) &&
      !g_error_matches(error, WEBKIT_PLUGIN_ERROR, WEBKIT_PLUGIN_ERROR_WILL_HANDLE_LOAD);
  self->events_.load_failed(std::move(load));
  return FALSE;  // the engine's own error page
}

gboolean WebView::on_tls_failed(WebKitWebView*, gchar*, GTlsCertificate*, GTlsCertificateFlags,
                                gpointer data) {
  static_cast<WebView*>(data)->certificate_failed_ = true;
  return FALSE;  // the engine's own answer: the load fails
}

void WebView::on_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                    gpointer data) {
  // Ended by the program itself: nothing to recover.
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
  auto* self = static_cast<WebView*>(data);
  self->error_page_next_ = false;
  self->events_.web_process_ended(reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT
                                      ? ProcessEnd::kMemoryLimit
                                      : ProcessEnd::kCrashed);
}

void WebView::on_responsiveness(GObject* view, GParamSpec*, gpointer data) {
  static_cast<WebView*>(data)->events_.responsiveness_changed(
      webkit_web_view_get_is_web_process_responsive(WEBKIT_WEB_VIEW(view)) != FALSE);
}

void WebView::load(const support::Url& location) {
  webkit_web_view_load_uri(view_.get(), location.text().c_str());
}

void WebView::on_port_message(WebKitUserContentManager*, WebKitJavascriptResult* result,
                              gpointer data) {
  auto* self = static_cast<WebView*>(data);
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (!jsc_value_is_string(value)) {
    return;
  }
  std::unique_ptr<PortMessage> message = port_message_of(result, value);
  if (message->length() >= kReleaseMemoryBytes) {
    self->engine_.heaps.remember(result);
  }
  self->events_.port_message(std::move(message));
}

void WebView::run_script(const std::string& script) {
  if (script.empty()) return;
  webkit_web_view_evaluate_javascript(view_.get(), script.c_str(),
                                      static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
                                      nullptr, nullptr);
}

void WebView::edit(EditCommand command) {
  const char* name = nullptr;
  switch (command) {
    case EditCommand::kCopy:
      name = WEBKIT_EDITING_COMMAND_COPY;
      break;
    case EditCommand::kCut:
      name = WEBKIT_EDITING_COMMAND_CUT;
      break;
    case EditCommand::kPaste:
      name = WEBKIT_EDITING_COMMAND_PASTE;
      break;
    case EditCommand::kSelectAll:
      name = WEBKIT_EDITING_COMMAND_SELECT_ALL;
      break;
    case EditCommand::kUndo:
      name = WEBKIT_EDITING_COMMAND_UNDO;
      break;
    case EditCommand::kRedo:
      name = WEBKIT_EDITING_COMMAND_REDO;
      break;
  }
  webkit_web_view_execute_editing_command(view_.get(), name);
}

namespace {

std::string text_or_empty(const char* text) {
  return text ? text : "";
}

}  // namespace

gboolean WebView::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer data) {
  auto* self = static_cast<WebView*>(data);
  if (type != WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
      WebKitURIRequest* request = webkit_navigation_action_get_request(
          webkit_navigation_policy_decision_get_navigation_action(
              WEBKIT_NAVIGATION_POLICY_DECISION(decision)));
      self->navigation_ = {.address = text_or_empty(webkit_uri_request_get_uri(request)),
                           .method = text_or_empty(webkit_uri_request_get_http_method(request))};
    }
    // Every navigation is allowed; a new-window request then meets `create`, which opens none.
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  auto* response_decision = WEBKIT_RESPONSE_POLICY_DECISION(decision);
  WebKitURIResponse* response = webkit_response_policy_decision_get_response(response_decision);
  SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response);
  if (webkit_response_policy_decision_is_main_frame_main_resource(response_decision)) {
    const char* retry_after =
        headers ? soup_message_headers_get_one(headers, "Retry-After") : nullptr;
    self->main_response_ = {.method = text_or_empty(webkit_uri_request_get_http_method(
                                webkit_response_policy_decision_get_request(response_decision))),
                            .status = webkit_uri_response_get_status_code(response),
                            .retry_after = text_or_empty(retry_after)};
  }
  const char* disposition =
      headers ? soup_message_headers_get_one(headers, "Content-Disposition") : nullptr;
  const auto outcome = web_policy::decide_response(
      webkit_response_policy_decision_is_mime_type_supported(response_decision) != FALSE,
      disposition ? std::optional<std::string_view>(disposition) : std::nullopt);
  if (outcome == web_policy::ResponseDecision::kShow) {
    webkit_policy_decision_use(decision);
  } else {
    webkit_policy_decision_ignore(decision);
  }
  return TRUE;
}

GtkWidget* WebView::on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) {
  return nullptr;
}

gboolean WebView::on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer) {
  // Shown never, answered as if nobody handled it: alert returns, confirm is false, prompt is
  // null, and leaving a page is not held up.
  if (webkit_script_dialog_get_dialog_type(dialog) == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM) {
    webkit_script_dialog_confirm_set_confirmed(dialog, TRUE);
  }
  return TRUE;
}

gboolean WebView::on_permission(WebKitWebView*, WebKitPermissionRequest* request, gpointer data) {
  // Every kind is answered here: the engine's own default grants pointer lock.
  auto* self = static_cast<WebView*>(data);
  answer_permission(request, self->events_.permission_requested(permission_of(request)));
  return TRUE;
}

void WebView::on_automation_close(WebKitWebView*, gpointer data) {
  static_cast<WebView*>(data)->events_.close_requested();
}

}  // namespace host::webkitgtk
