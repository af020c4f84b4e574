#include "host/gtk/bridge_gtk.hpp"

#include <JavaScriptCore/JavaScript.h>
#include <libsoup/soup.h>
#include <malloc.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "host/gtk/committed_document.hpp"
#include "host/gtk/scheme_response.hpp"
#include "host/inbox.hpp"
#include "host/loop_fault.hpp"
#include "protocol/names.hpp"
#include "support/glib_handle.hpp"

namespace host::gtk {
namespace {

using support::GErrorPtr;
using support::GObjectPtr;
using support::retain;

// Data keys: the inbox on a web context whose `ipc` scheme is registered; the view's state on
// an attached web view.
constexpr const char* kContextInboxKey = "tessaline-inbox";
constexpr const char* kContextHeapsKey = "tessaline-script-heaps";
constexpr const char* kViewStateKey = "tessaline-bridge-view";

// What the bridge keeps on each attached web view.
struct ViewState {
  protocol::WebviewLabels labels;
};

ViewState* state_of(WebKitWebView* view) {
  return view ? support::owned_data<ViewState>(view, kViewStateKey) : nullptr;
}

protocol::HeaderMap headers_of(WebKitURISchemeRequest* request) {
  protocol::HeaderMap map;
  if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request)) {
    SoupMessageHeadersIter iter;
    soup_message_headers_iter_init(&iter, headers);
    const char* name = nullptr;
    const char* value = nullptr;
    while (soup_message_headers_iter_next(&iter, &name, &value)) {
      map.add(name, value);
    }
  }
  return map;
}

// An `ipc` request of the engine, as the inbox reads and answers it.
class SchemeCarrier final : public IpcCarrier {
 public:
  explicit SchemeCarrier(WebKitURISchemeRequest* request) : request_(retain(request)) {}

  bool open_body() override {
    // The engine gives the POST body as a stream over bytes it already holds.
    body_.reset(webkit_uri_scheme_request_get_http_body(request_.get()));
    return body_ != nullptr;
  }

  support::Result<std::size_t> read_body(std::span<std::uint8_t> into) override {
    if (!body_) {
      return 0;
    }
    GError* raw_error = nullptr;
    const gssize read =
        g_input_stream_read(body_.get(), into.data(), into.size(), nullptr, &raw_error);
    if (read < 0) {
      GErrorPtr error(raw_error);
      return support::fail(error ? error->message : "failed to read the request body");
    }
    if (read == 0) {
      body_.reset();
    }
    return static_cast<std::size_t>(read);
  }

  void answer(bridge::IpcReply reply) override {
    body_.reset();
    const std::string content_type(reply.header("Content-Type"));
    respond(request_.get(), reply.status, reply.headers, content_type,
            bytes_owning(std::move(reply.body)));
  }

  void fail_unanswered() override {
    body_.reset();
    GErrorPtr error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_CANCELLED, "request dropped"));
    webkit_uri_scheme_request_finish_error(request_.get(), error.get());
  }

 private:
  GObjectPtr<WebKitURISchemeRequest> request_;
  GObjectPtr<GInputStream> body_;  // null when there is no body or it has been read
};

// A message-port text, which stays the engine's own string until its turn comes.
class ScriptText final : public PortText {
 public:
  explicit ScriptText(JSCValue* text) : text_(static_cast<JSCValue*>(g_object_ref(text))) {}

  bool longer_than(std::size_t units) const override {
    GObjectPtr<JSCValue> length{jsc_value_object_get_property(text_.get(), "length")};
    return length && jsc_value_is_number(length.get()) &&
           jsc_value_to_double(length.get()) > static_cast<double>(units);
  }

  std::optional<HeldText> take_text() override {
    GBytes* bytes = jsc_value_to_string_as_bytes(text_.get());
    text_.reset();
    if (bytes == nullptr) {
      return std::nullopt;
    }
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    return HeldText{.owner = std::shared_ptr<const void>(bytes, g_bytes_unref),
                    .text = std::string_view(data, size)};
  }

 private:
  GObjectPtr<JSCValue> text_;
};

using GlobalContextPtr = support::Handle<OpaqueJSContext, JSGlobalContextRelease>;

// The engine hands each message-port message over as a value in a script context of this
// process, and its text stays in that context's heap until the heap is collected, which the
// engine may put off for seconds. The contexts that received large messages are kept here until
// the inbox's next release collects them.
class ScriptHeaps {
 public:
  void remember(WebKitJavascriptResult* result) {
    // The collect call takes the context's C handle, which only this accessor gives.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    JSGlobalContextRef context = webkit_javascript_result_get_global_context(result);
    G_GNUC_END_IGNORE_DEPRECATIONS
    if (context == nullptr ||
        std::ranges::any_of(contexts_, [&](const auto& kept) { return kept.get() == context; })) {
      return;
    }
    contexts_.emplace_back(JSGlobalContextRetain(context));
  }

  // Called once the large input has been let go: the engine collects the heaps that held it,
  // and the C allocator returns its free pages (of every thread's arena) to the system.
  void release() {
    for (const GlobalContextPtr& context : contexts_) {
      JSGarbageCollect(context.get());
    }
    contexts_.clear();
    malloc_trim(0);
  }

 private:
  std::vector<GlobalContextPtr> contexts_;
};

// Runs answer scripts in the view; an answer that comes after the view is gone is dropped.
std::function<void(std::string)> evaluator(WebKitWebView* view) {
  auto weak = std::shared_ptr<GWeakRef>(new GWeakRef, [](GWeakRef* ref) {
    g_weak_ref_clear(ref);
    delete ref;
  });
  g_weak_ref_init(weak.get(), view);
  return [weak](const std::string& script) {
    if (GObjectPtr<WebKitWebView> alive{static_cast<WebKitWebView*>(g_weak_ref_get(weak.get()))}) {
      webkit_web_view_evaluate_javascript(alive.get(), script.c_str(),
                                          static_cast<gssize>(script.size()), nullptr, nullptr,
                                          nullptr, nullptr, nullptr);
    }
  };
}

// The inbox of a web context whose `ipc` scheme is registered.
Inbox* inbox_of(WebKitWebContext* context) {
  auto* held = support::owned_data<std::shared_ptr<Inbox>>(context, kContextInboxKey);
  return held ? held->get() : nullptr;
}

ScriptHeaps* heaps_of(WebKitWebContext* context) {
  auto* held = support::owned_data<std::shared_ptr<ScriptHeaps>>(context, kContextHeapsKey);
  return held ? held->get() : nullptr;
}

void on_ipc_request(WebKitURISchemeRequest* request, gpointer data) {
  const ViewState* state = state_of(webkit_uri_scheme_request_get_web_view(request));
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  static_cast<Inbox*>(data)->on_ipc_request(
      IpcArrival{
          .method = method ? method : "GET",
          .uri = webkit_uri_scheme_request_get_uri(request),
          .headers = headers_of(request),
          .labels = state ? &state->labels : nullptr,
      },
      std::make_unique<SchemeCarrier>(request));
}

void on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  auto* view = static_cast<WebKitWebView*>(data);
  const ViewState* state = state_of(view);
  WebKitWebContext* context = webkit_web_view_get_context(view);
  Inbox* inbox = inbox_of(context);
  ScriptHeaps* heaps = heaps_of(context);
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (!state || !inbox || !heaps || !jsc_value_is_string(value)) {
    return;
  }
  // Trust goes to the document that committed, not to a navigation still pending.
  std::string address(committed_document_address(view));
  if (address.empty()) {
    return;
  }
  auto text = std::make_unique<ScriptText>(value);
  if (text->longer_than(kReleaseMemoryBytes - 1)) {
    heaps->remember(result);
  }
  inbox->on_port_message(std::move(text), std::move(address), state->labels, evaluator(view));
}

support::Result<void> register_ipc_scheme(WebKitWebContext* context, const bridge::Bridge& bridge) {
  if (const Inbox* registered = inbox_of(context)) {
    if (&registered->bridge() != &bridge) {
      return support::fail("the web context's ipc scheme belongs to another bridge");
    }
    return {};
  }
  // The inbox lives as long as the context (for the default context, the process), and as
  // long as a parse it started runs.
  auto heaps = std::make_shared<ScriptHeaps>();
  InboxScheduler scheduler = main_loop_scheduler();
  scheduler.release_memory = [heaps] { heaps->release(); };
  auto held = std::make_unique<std::shared_ptr<Inbox>>(Inbox::create(bridge, std::move(scheduler)));
  Inbox* inbox = held->get();
  support::set_owned_data(context, kContextHeapsKey,
                          std::make_unique<std::shared_ptr<ScriptHeaps>>(std::move(heaps)));
  support::set_owned_data(context, kContextInboxKey, std::move(held));
  webkit_web_context_register_uri_scheme(context, protocol::kIpcScheme.data(),
                                         guarded_callback<on_ipc_request>, inbox, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security,
                                                              protocol::kIpcScheme.data());
  // Without this an HTTPS page's fetch to the scheme is blocked as mixed content.
  webkit_security_manager_register_uri_scheme_as_secure(security, protocol::kIpcScheme.data());
  return {};
}

}  // namespace

const protocol::WebviewLabels* labels_of(WebKitWebView* view) {
  const ViewState* state = state_of(view);
  return state ? &state->labels : nullptr;
}

support::Result<void> attach_bridge(WebKitWebView* view, const bridge::Bridge& bridge,
                                    const protocol::WebviewLabels& labels) {
  WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view);
  if (manager == nullptr) {
    return support::fail("the web view has no user content manager");
  }
  WebKitWebContext* context = webkit_web_view_get_context(view);
  if (context == nullptr) {
    return support::fail("the web view has no web context");
  }
  if (auto registered = register_ipc_scheme(context, bridge); !registered) {
    return registered;
  }
  if (!webkit_user_content_manager_register_script_message_handler(
          manager, protocol::kMessageHandler.data())) {
    return support::fail("the \"ipc\" message handler is already registered");
  }

  // Messages are trusted as coming from the document that committed.
  track_committed_document(view);
  support::set_owned_data(view, kViewStateKey, std::make_unique<ViewState>(labels));
  g_signal_connect_object(manager, "script-message-received::ipc",
                          G_CALLBACK(guarded_callback<on_script_message>), view, GConnectFlags{});

  for (const std::string& text : bridge.page_scripts(labels)) {
    const support::Handle<WebKitUserScript, webkit_user_script_unref> script(
        webkit_user_script_new(text.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
    webkit_user_content_manager_add_script(manager, script.get());
  }
  return {};
}

}  // namespace host::gtk
