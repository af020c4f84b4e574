#include "host/gtk/bridge_gtk.hpp"

#include <libsoup/soup.h>

#include <array>
#include <memory>

#include "host/gtk/gobject_ptr.hpp"
#include "host/main_thread.hpp"

namespace host::gtk {
namespace {

constexpr const char* kIpcScheme = "ipc";
constexpr const char* kMessageHandler = "ipc";
// Data keys: the bridge on a web context whose `ipc` scheme is registered; the view's state
// on an attached web view.
constexpr const char* kContextBridgeKey = "tessaline-bridge";
constexpr const char* kViewStateKey = "tessaline-bridge-view";
// Request bodies are read in pieces of this size.
constexpr gsize kBodyChunk = 16 * 1024;

// What the bridge keeps on each attached web view.
struct ViewState {
  const bridge::Bridge* bridge = nullptr;
  bridge::WebviewLabels labels;
};

ViewState* state_of(WebKitWebView* view) {
  return view ? static_cast<ViewState*>(g_object_get_data(G_OBJECT(view), kViewStateKey)) : nullptr;
}

support::Result<bridge::RawBytes> read_body(WebKitURISchemeRequest* request) {
  bridge::RawBytes body;
  GObjectPtr<GInputStream> stream(webkit_uri_scheme_request_get_http_body(request));
  if (!stream) {
    return body;
  }
  std::array<std::uint8_t, kBodyChunk> chunk;  // filled by each read before use
  while (true) {
    GError* raw_error = nullptr;
    const gssize read =
        g_input_stream_read(stream.get(), chunk.data(), chunk.size(), nullptr, &raw_error);
    if (read < 0) {
      GErrorPtr error(raw_error);
      return support::fail(error ? error->message : "failed to read the request body");
    }
    if (read == 0) {
      return body;
    }
    body.insert(body.end(), chunk.begin(), chunk.begin() + read);
  }
}

bridge::IpcRequest read_request(WebKitURISchemeRequest* request, bridge::RawBytes body) {
  bridge::IpcRequest ipc;
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  ipc.method = method ? method : "GET";
  ipc.uri = webkit_uri_scheme_request_get_uri(request);
  if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request)) {
    SoupMessageHeadersIter iter;
    soup_message_headers_iter_init(&iter, headers);
    const char* name = nullptr;
    const char* value = nullptr;
    while (soup_message_headers_iter_next(&iter, &name, &value)) {
      ipc.headers.add(name, value);
    }
  }
  ipc.body = std::move(body);
  return ipc;
}

void finish(WebKitURISchemeRequest* request, const bridge::IpcReply& reply) {
  GBytesPtr bytes(g_bytes_new(reply.body.data(), reply.body.size()));
  GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes.get()));
  GObjectPtr<WebKitURISchemeResponse> response(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(reply.body.size())));
  webkit_uri_scheme_response_set_status(response.get(), reply.status, nullptr);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : reply.headers) {
    soup_message_headers_append(headers, name.c_str(), value.c_str());
  }
  if (const std::string content_type(reply.header("Content-Type")); !content_type.empty()) {
    webkit_uri_scheme_response_set_content_type(response.get(), content_type.c_str());
  }
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void on_ipc_request(WebKitURISchemeRequest* raw_request, gpointer data) {
  const auto& bridge = *static_cast<const bridge::Bridge*>(data);
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(raw_request);
  ViewState* state = state_of(view);

  auto body = read_body(raw_request);
  if (!body) {
    finish(raw_request, bridge::failure_reply(body.error().message));
    return;
  }
  const bridge::IpcRequest request = read_request(raw_request, std::move(*body));

  // The reply may come from another thread; the request is finished on the main thread. A
  // request admission drops is released unanswered, and the page's fetch stays pending.
  auto held = std::make_shared<GObjectPtr<WebKitURISchemeRequest>>(
      static_cast<WebKitURISchemeRequest*>(g_object_ref(raw_request)));
  bridge.handle_ipc_request(request, state ? &state->labels : nullptr,
                            [held](bridge::IpcReply reply) {
                              post_to_main_thread([held, reply = std::move(reply)] {
                                if (*held) {
                                  finish(held->get(), reply);
                                  held->reset();
                                }
                              });
                            });
}

void evaluate_in(WebKitWebView* view, const std::string& script) {
  webkit_web_view_evaluate_javascript(view, script.c_str(), static_cast<gssize>(script.size()),
                                      nullptr, nullptr, nullptr, nullptr, nullptr);
}

void on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  auto* view = static_cast<WebKitWebView*>(data);
  ViewState* state = state_of(view);
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (!state || !jsc_value_is_string(value)) {
    return;
  }
  GCharPtr text(jsc_value_to_string(value));
  const char* address = webkit_web_view_get_uri(view);
  if (!text || !address) {
    return;
  }
  // A weak reference: the answer may come after the view is gone.
  auto weak = std::shared_ptr<GWeakRef>(new GWeakRef, [](GWeakRef* ref) {
    g_weak_ref_clear(ref);
    delete ref;
  });
  g_weak_ref_init(weak.get(), view);
  state->bridge->handle_fallback_message(
      text.get(), address, state->labels, [weak](std::string script) {
        post_to_main_thread([weak, script = std::move(script)] {
          if (GObjectPtr<WebKitWebView> alive{
                  static_cast<WebKitWebView*>(g_weak_ref_get(weak.get()))}) {
            evaluate_in(alive.get(), script);
          }
        });
      });
}

support::Result<void> register_ipc_scheme(WebKitWebContext* context, bridge::Bridge& bridge) {
  if (const auto* registered = g_object_get_data(G_OBJECT(context), kContextBridgeKey)) {
    if (registered != &bridge) {
      return support::fail("the web context's ipc scheme belongs to another bridge");
    }
    return {};
  }
  webkit_web_context_register_uri_scheme(context, kIpcScheme, on_ipc_request, &bridge, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kIpcScheme);
  // Without this an HTTPS page's fetch to the scheme is blocked as mixed content.
  webkit_security_manager_register_uri_scheme_as_secure(security, kIpcScheme);
  g_object_set_data(G_OBJECT(context), kContextBridgeKey, &bridge);
  return {};
}

}  // namespace

support::Result<void> attach_bridge(WebKitWebView* view, bridge::Bridge& bridge,
                                    const bridge::WebviewLabels& labels) {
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
  if (!webkit_user_content_manager_register_script_message_handler(manager, kMessageHandler)) {
    return support::fail("the \"ipc\" message handler is already registered");
  }

  g_object_set_data_full(G_OBJECT(view), kViewStateKey, new ViewState{&bridge, labels},
                         [](gpointer state) { delete static_cast<ViewState*>(state); });
  g_signal_connect_object(manager, "script-message-received::ipc", G_CALLBACK(on_script_message),
                          view, GConnectFlags{});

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
