// The window's web view: how it is made, what the engine may do in it, and the bridge's
// primitives (document-start scripts, the message port, the committed document).
#include <JavaScriptCore/JavaScript.h>

#include <algorithm>
#include <expected>
#include <memory>
#include <string>
#include <utility>

#include "host/gtk/main_window.hpp"
#include "host/gtk/permissions.hpp"
#include "host/web_policy.hpp"
#include "support/startup_mark.hpp"
#include "support/utf8.hpp"

namespace host::gtk {
namespace {

using support::GObjectPtr;

constexpr const char* kUriListTarget = "text/uri-list";

WebKitWebView* as_view(GtkWidget* widget) {
  return WEBKIT_WEB_VIEW(widget);
}

// How many UTF-16 units of a long port message are copied at a time: a piece's UTF-8 form is at
// most three times as many bytes.
constexpr guint kTextPieceUnits = 1U << 20;

bool is_high_surrogate(double unit) {
  return unit >= 0xD800 && unit <= 0xDBFF;
}

// A port message, which stays the engine's own string until its turn comes. It lives in the UI
// process's own script context, out of the page's reach, so its methods are the built-in ones.
class EnginePortMessage final : public PortMessage {
 public:
  // The length is asked of the engine once, through the script engine's C interface: asked of
  // the value, the string is boxed in its context and a wrapper made for the number, nine times
  // the cost.
  EnginePortMessage(WebKitJavascriptResult* result, JSCValue* text)
      : text_(support::retain(text)), units_(length_of(result, text)) {}

  std::size_t length() const override { return units_; }

  bool ends_with(std::string_view suffix) const override {
    // An ASCII ending is as many units as bytes: only that many units are copied.
    return text_ && units_ >= suffix.size() && ending(suffix.size()) == suffix;
  }

  std::string ending(std::size_t units) const override {
    if (!text_) return {};
    const std::size_t start = units_ - std::min(units, units_);
    GObjectPtr<JSCValue> tail{jsc_value_object_invoke_method(
        text_.get(), "substring", G_TYPE_UINT, static_cast<guint>(start), G_TYPE_UINT,
        static_cast<guint>(units_), G_TYPE_NONE)};
    if (!tail || !jsc_value_is_string(tail.get())) return {};
    std::unique_ptr<char, decltype(&g_free)> copy{jsc_value_to_string(tail.get()), g_free};
    return copy ? std::string(copy.get()) : std::string();
  }

  std::expected<HeldText, NoText> take_text(std::size_t max_bytes) override {
    GObjectPtr<JSCValue> text = std::move(text_);
    if (!text) return std::unexpected(NoText::kUnavailable);
    const std::size_t units = units_;
    if (units > max_bytes) return std::unexpected(NoText::kTooLong);
    // Each unit is at most three bytes: such a text is within the limit whatever it holds.
    if (units <= max_bytes / 3) {
      GBytes* bytes = jsc_value_to_string_as_bytes(text.get());
      if (bytes == nullptr) return std::unexpected(NoText::kUnavailable);
      std::shared_ptr<const void> owner(bytes, g_bytes_unref);
      gsize size = 0;
      const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
      if (!whole_copy(std::string_view(data, size), units)) {
        return std::unexpected(NoText::kUnavailable);
      }
      return HeldText{.owner = std::move(owner), .text = std::string_view(data, size)};
    }
    // Counted first, in the script context the text lives in, so a text over the limit is
    // refused without any copy of it.
    if (utf8_bytes_over(text.get(), max_bytes)) return std::unexpected(NoText::kTooLong);
    return take_in_pieces(text.get(), units, max_bytes);
  }

 private:
  static double number_of(JSCValue* value) {
    GObjectPtr<JSCValue> held{value};
    return held && jsc_value_is_number(held.get()) ? jsc_value_to_double(held.get()) : 0;
  }
  static std::size_t length_of(WebKitJavascriptResult* result, JSCValue* text) {
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    JSGlobalContextRef context = webkit_javascript_result_get_global_context(result);
    JSValueRef value = webkit_javascript_result_get_value(result);
    G_GNUC_END_IGNORE_DEPRECATIONS
    if (context != nullptr && value != nullptr && JSValueIsString(context, value)) {
      // A string's own contents, shared, not copied.
      JSStringRef string = JSValueToStringCopy(context, value, nullptr);
      if (string != nullptr) {
        const std::size_t units = JSStringGetLength(string);
        JSStringRelease(string);
        return units;
      }
    }
    const double units = number_of(jsc_value_object_get_property(text, "length"));
    return units > 0 ? static_cast<std::size_t>(units) : 0;
  }

  // Whether the text's UTF-8 form is longer than `max_bytes`, counted unit by unit up to the
  // first byte past it (an unpaired surrogate becomes U+FFFD, three bytes, as the copy makes it).
  // A failing count says no, and the copy decides.
  static bool utf8_bytes_over(JSCValue* text, std::size_t max_bytes) {
    static constexpr const char* kCounter = R"((function (text, limit) {
      let bytes = 0;
      for (let i = 0; i < text.length && bytes <= limit; i += 1) {
        const unit = text.charCodeAt(i);
        if (unit < 0x80) bytes += 1;
        else if (unit < 0x800) bytes += 2;
        else if (unit >= 0xd800 && unit <= 0xdbff && (text.charCodeAt(i + 1) & 0xfc00) === 0xdc00) {
          bytes += 4;
          i += 1;
        } else bytes += 3;
      }
      return bytes > limit;
    }))";
    JSCContext* context = jsc_value_get_context(text);
    GObjectPtr<JSCValue> counter{jsc_context_evaluate(context, kCounter, -1)};
    GObjectPtr<JSCValue> over;
    if (counter && jsc_value_is_function(counter.get())) {
      over.reset(jsc_value_function_call(counter.get(), JSC_TYPE_VALUE, text, G_TYPE_DOUBLE,
                                         static_cast<double>(max_bytes), G_TYPE_NONE));
    }
    jsc_context_clear_exception(context);
    return over && jsc_value_is_boolean(over.get()) && jsc_value_to_boolean(over.get());
  }

  // Whether the engine's UTF-8 form holds every unit of the text: its conversion stops at an
  // unpaired surrogate, which has no UTF-8 form, and gives what came before it (measured on
  // 2.50). Such a text is not valid text, so it is no message at all; read up to there, a
  // prefix would pass for one.
  static bool whole_copy(std::string_view utf8, std::size_t units) {
    return support::utf16_length_of(utf8) == units;
  }

  // Copies the text piece by piece, never splitting a surrogate pair, and stops once the copy is
  // over the limit.
  static std::expected<HeldText, NoText> take_in_pieces(JSCValue* text, std::size_t units,
                                                        std::size_t max_bytes) {
    auto copy = std::make_shared<std::string>();
    copy->reserve(max_bytes);
    for (std::size_t start = 0; start < units;) {
      auto end = static_cast<guint>(std::min(units, start + kTextPieceUnits));
      if (end < units && is_high_surrogate(number_of(jsc_value_object_invoke_method(
                             text, "charCodeAt", G_TYPE_UINT, end - 1, G_TYPE_NONE)))) {
        --end;
      }
      GObjectPtr<JSCValue> piece{jsc_value_object_invoke_method(text, "substring", G_TYPE_UINT,
                                                                static_cast<guint>(start),
                                                                G_TYPE_UINT, end, G_TYPE_NONE)};
      GBytes* bytes = piece ? jsc_value_to_string_as_bytes(piece.get()) : nullptr;
      if (bytes == nullptr) return std::unexpected(NoText::kUnavailable);
      gsize size = 0;
      const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
      const bool whole = whole_copy(std::string_view(data, size), end - start);
      const bool fits = copy->size() + size <= max_bytes;
      if (whole && fits) copy->append(data, size);
      g_bytes_unref(bytes);
      if (!whole) return std::unexpected(NoText::kUnavailable);
      if (!fits) return std::unexpected(NoText::kTooLong);
      start = end;
    }
    const std::string_view view = *copy;
    return HeldText{.owner = std::move(copy), .text = view};
  }

  GObjectPtr<JSCValue> text_;
  std::size_t units_;
};

}  // namespace

support::Result<void> MainWindow::build_view(const WindowRequest& request) {
  const settings::WindowConfig& config = request.config;
  content_manager_ = support::adopt(webkit_user_content_manager_new());
  // Whether an automation client may drive the view is fixed when the view is made.
  GtkWidget* view = GTK_WIDGET(g_object_new(
      WEBKIT_TYPE_WEB_VIEW, "web-context", engine_.context, "user-content-manager",
      content_manager_.get(), "is-controlled-by-automation", controlled_by_automation_, nullptr));
  if (view == nullptr) {
    return support::fail("runtime error: failed to create webview: the web engine made none");
  }
  view_ = support::retain(view);
  engine_.views.add(as_view(view), label_);

  WebKitSettings* web_settings = webkit_web_view_get_settings(as_view(view));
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

  if (config.drag_drop_enabled) {
    // The view would otherwise take file drops itself and navigate to them.
    gtk_drag_dest_unset(view);
    GtkTargetEntry target{const_cast<gchar*>(kUriListTarget), 0, 0};
    gtk_drag_dest_set(view, GtkDestDefaults{}, &target, 1, GDK_ACTION_COPY);
  }
  connect_view_signals();
  if (auto attached = attach_bridge(request); !attached) {
    return support::fail("runtime error: failed to create webview: " + attached.error().message);
  }
  return {};
}

void MainWindow::connect_view_signals() {
  GtkWidget* view = view_.get();
  // The engine's own answers: its default policy, no new window, no dialog; permissions as the
  // policy decides.
  connect_guarded<on_decide_policy, FALSE>(view, "decide-policy", this);
  connect_guarded<on_create, nullptr>(view, "create", this);
  connect_guarded<on_script_dialog, TRUE>(view, "script-dialog", this);
  connect_guarded<on_permission, FALSE>(view, "permission-request", this);
  // Only the items that do something in this program (context_menu_gtk.cpp).
  connect_guarded<on_context_menu, TRUE>(view, "context-menu", this);
  // A client closing its browsing context closes the window as its close button does. The
  // engine sends a page's own window.close() the same way, so only automated runs answer it.
  if (controlled_by_automation_) connect_guarded<on_automation_close>(view, "close", this);
}

support::Result<void> MainWindow::attach_bridge(const WindowRequest& request) {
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
void MainWindow::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  auto* self = static_cast<MainWindow*>(data);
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

gboolean MainWindow::on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error,
                                    gpointer data) {
  auto* self = static_cast<MainWindow*>(data);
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

gboolean MainWindow::on_tls_failed(WebKitWebView*, gchar*, GTlsCertificate*, GTlsCertificateFlags,
                                   gpointer data) {
  static_cast<MainWindow*>(data)->certificate_failed_ = true;
  return FALSE;  // the engine's own answer: the load fails
}

void MainWindow::on_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                       gpointer data) {
  // Ended by the program itself: nothing to recover.
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
  auto* self = static_cast<MainWindow*>(data);
  self->error_page_next_ = false;
  self->events_.web_process_ended(reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT
                                      ? ProcessEnd::kMemoryLimit
                                      : ProcessEnd::kCrashed);
}

void MainWindow::on_responsiveness(GObject* view, GParamSpec*, gpointer data) {
  static_cast<MainWindow*>(data)->events_.responsiveness_changed(
      webkit_web_view_get_is_web_process_responsive(WEBKIT_WEB_VIEW(view)) != FALSE);
}

void MainWindow::load(const support::Url& location) {
  webkit_web_view_load_uri(as_view(view_.get()), location.text().c_str());
}

void MainWindow::on_port_message(WebKitUserContentManager*, WebKitJavascriptResult* result,
                                 gpointer data) {
  auto* self = static_cast<MainWindow*>(data);
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (!jsc_value_is_string(value)) {
    return;
  }
  auto message = std::make_unique<EnginePortMessage>(result, value);
  if (message->length() >= kReleaseMemoryBytes) {
    self->engine_.heaps.remember(result);
  }
  self->events_.port_message(std::move(message));
}

void MainWindow::run_script(const std::string& script) {
  if (destroyed_ || script.empty()) return;
  webkit_web_view_evaluate_javascript(as_view(view_.get()), script.c_str(),
                                      static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
                                      nullptr, nullptr);
}

void MainWindow::edit(EditCommand command) {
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
  webkit_web_view_execute_editing_command(as_view(view_.get()), name);
}

namespace {

std::string text_or_empty(const char* text) {
  return text ? text : "";
}

}  // namespace

gboolean MainWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                      WebKitPolicyDecisionType type, gpointer data) {
  auto* self = static_cast<MainWindow*>(data);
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

GtkWidget* MainWindow::on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) {
  return nullptr;
}

gboolean MainWindow::on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer) {
  // Shown never, answered as if nobody handled it: alert returns, confirm is false, prompt is
  // null, and leaving a page is not held up.
  if (webkit_script_dialog_get_dialog_type(dialog) == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM) {
    webkit_script_dialog_confirm_set_confirmed(dialog, TRUE);
  }
  return TRUE;
}

gboolean MainWindow::on_permission(WebKitWebView*, WebKitPermissionRequest* request,
                                   gpointer data) {
  // Every kind is answered here: the engine's own default grants pointer lock.
  auto* self = static_cast<MainWindow*>(data);
  answer_permission(request, self->events_.permission_requested(permission_of(request)));
  return TRUE;
}

void MainWindow::on_automation_close(WebKitWebView*, gpointer data) {
  static_cast<MainWindow*>(data)->events_.close_requested();
}

}  // namespace host::gtk
