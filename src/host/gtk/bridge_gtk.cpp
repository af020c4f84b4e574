#include "host/gtk/bridge_gtk.hpp"

#include <libsoup/soup.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <memory>
#include <string>

#include "host/gtk/committed_document.hpp"
#include "host/gtk/gobject_ptr.hpp"
#include "host/main_thread.hpp"

namespace host::gtk {
namespace {

constexpr const char* kIpcScheme = "ipc";
constexpr const char* kMessageHandler = "ipc";
// Data keys: the scheme handler on a web context whose `ipc` scheme is registered; the view's
// state on an attached web view.
constexpr const char* kContextBridgeKey = "tessaline-bridge";
constexpr const char* kViewStateKey = "tessaline-bridge-view";
// How much of the request bodies is read in one turn of the main loop: the body stream is in
// memory, so this bounds how long one turn takes, not how long a read waits.
constexpr std::size_t kBodyBytesPerTurn = std::size_t{1} << 20;

// What the bridge keeps on each attached web view.
struct ViewState {
  const bridge::Bridge* bridge = nullptr;
  bridge::WebviewLabels labels;
};

ViewState* state_of(WebKitWebView* view) {
  return view ? static_cast<ViewState*>(g_object_get_data(G_OBJECT(view), kViewStateKey)) : nullptr;
}

bridge::HeaderMap headers_of(WebKitURISchemeRequest* request) {
  bridge::HeaderMap map;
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

void finish(WebKitURISchemeRequest* request, bridge::IpcReply reply) {
  auto* body = new bridge::RawBytes(std::move(reply.body));
  GBytesPtr bytes(g_bytes_new_with_free_func(
      body->data(), body->size(),
      [](gpointer owned) { delete static_cast<bridge::RawBytes*>(owned); }, body));
  GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes.get()));
  GObjectPtr<WebKitURISchemeResponse> response(webkit_uri_scheme_response_new(
      stream.get(), static_cast<gint64>(g_bytes_get_size(bytes.get()))));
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

// A request admission drops (a wrong key) is failed without a reply, as a dropped connection
// would be: the engine keeps an unfinished request, body included, for as long as the page
// lives, so leaving it pending would let a page pin any amount of memory.
void fail_unanswered(WebKitURISchemeRequest* request) {
  GErrorPtr error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_CANCELLED, "request dropped"));
  webkit_uri_scheme_request_finish_error(request, error.get());
}

// Answers on the main thread, whichever thread the reply comes from; a request nobody answers
// is failed once the last holder of its replier lets go.
std::function<void(bridge::IpcReply)> replier(WebKitURISchemeRequest* request) {
  using SharedRequest = std::shared_ptr<GObjectPtr<WebKitURISchemeRequest>>;
  struct Pending {
    SharedRequest request;
    std::atomic<bool> answered = false;
    ~Pending() {
      if (!answered) {
        post_to_main_thread([request = request] { fail_unanswered(request->get()); });
      }
    }
  };
  auto pending = std::make_shared<Pending>(std::make_shared<GObjectPtr<WebKitURISchemeRequest>>(
      static_cast<WebKitURISchemeRequest*>(g_object_ref(request))));
  return [pending](bridge::IpcReply reply) {
    if (pending->answered.exchange(true)) {
      return;
    }
    post_to_main_thread([request = pending->request, reply = std::move(reply)]() mutable {
      finish(request->get(), std::move(reply));
    });
  };
}

// The `ipc` scheme of one web context. Bodies are read one request at a time and at most
// kBodyBytesPerTurn per turn of the main loop, so a page that posts huge bodies neither
// freezes the window nor makes the process hold more than one body (of at most
// kMaxCommandBytes) at once. Requests are handled in the order they arrived.
class IpcScheme {
 public:
  explicit IpcScheme(const bridge::Bridge& bridge) : bridge_(bridge) {}
  IpcScheme(const IpcScheme&) = delete;
  IpcScheme& operator=(const IpcScheme&) = delete;
  ~IpcScheme() {
    if (resume_source_ != 0) {
      g_source_remove(resume_source_);
    }
  }

  void on_request(WebKitURISchemeRequest* request) {
    WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
    const ViewState* state = state_of(view);
    const char* method = webkit_uri_scheme_request_get_http_method(request);
    bridge::Bridge::IpcStart start = bridge_.start_ipc_request(
        method ? method : "GET", webkit_uri_scheme_request_get_uri(request), headers_of(request),
        state ? &state->labels : nullptr);
    if (auto* reply = std::get_if<bridge::IpcReply>(&start)) {
      finish(request, std::move(*reply));
      return;
    }
    queue_.push_back(PendingBody{
        .request = retain(request),
        .stream = GObjectPtr<GInputStream>(webkit_uri_scheme_request_get_http_body(request)),
        .head = std::get<bridge::CommandHead>(std::move(start)),
        .labels = state->labels,
    });
    if (resume_source_ == 0) {
      read_bodies();
    }
  }

 private:
  struct PendingBody {
    GObjectPtr<WebKitURISchemeRequest> request;
    GObjectPtr<GInputStream> stream;  // null when the request has no body
    bridge::CommandHead head;
    bridge::WebviewLabels labels;
    bridge::RawBytes body;
  };

  // Reads until this turn's share is used, handing on each request whose body is complete.
  void read_bodies() {
    std::size_t budget = kBodyBytesPerTurn;
    while (!queue_.empty()) {
      PendingBody& front = queue_.front();
      auto outcome = read_some(front, budget);
      if (!outcome) {
        complete(std::unexpected(outcome.error()));
      } else if (*outcome) {
        complete(std::move(front.body));
      } else {
        break;  // the share is used up; the rest waits for the next turn
      }
    }
    if (!queue_.empty() && resume_source_ == 0) {
      resume_source_ = g_idle_add(
          [](gpointer data) -> gboolean {
            auto* self = static_cast<IpcScheme*>(data);
            self->resume_source_ = 0;
            self->read_bodies();
            return G_SOURCE_REMOVE;
          },
          this);
    }
  }

  // True when the body is complete; fails on a read error or a body over the limit, whose
  // rest is then never read.
  static support::Result<bool> read_some(PendingBody& pending, std::size_t& budget) {
    while (pending.stream) {
      if (budget == 0) {
        return false;
      }
      // One byte past the limit is enough to know the body is over it.
      const std::size_t room = bridge::kMaxCommandBytes + 1 - pending.body.size();
      const std::size_t wanted = std::min(budget, room);
      const std::size_t before = pending.body.size();
      pending.body.resize(before + wanted);
      GError* raw_error = nullptr;
      const gssize read = g_input_stream_read(pending.stream.get(), pending.body.data() + before,
                                              wanted, nullptr, &raw_error);
      pending.body.resize(before + static_cast<std::size_t>(std::max<gssize>(read, 0)));
      if (read < 0) {
        GErrorPtr error(raw_error);
        return support::fail(error ? error->message : "failed to read the request body");
      }
      if (read == 0) {
        pending.stream.reset();
        break;
      }
      budget -= static_cast<std::size_t>(read);
      if (pending.body.size() > bridge::kMaxCommandBytes) {
        return support::fail(std::string(bridge::kBodyTooLargeText));
      }
    }
    pending.body.shrink_to_fit();
    return true;
  }

  void complete(support::Result<bridge::RawBytes> body) {
    PendingBody pending = std::move(queue_.front());
    queue_.pop_front();
    if (!body) {
      pending.body = {};  // what was read goes before the answer is made
    }
    bridge_.finish_ipc_request(std::move(pending.head), std::move(body), pending.labels,
                               replier(pending.request.get()));
  }

  const bridge::Bridge& bridge_;
  std::deque<PendingBody> queue_;
  guint resume_source_ = 0;
};

void on_ipc_request(WebKitURISchemeRequest* request, gpointer data) {
  static_cast<IpcScheme*>(data)->on_request(request);
}

void evaluate_in(WebKitWebView* view, const std::string& script) {
  webkit_web_view_evaluate_javascript(view, script.c_str(), static_cast<gssize>(script.size()),
                                      nullptr, nullptr, nullptr, nullptr, nullptr);
}

// Runs answer scripts in the view on the main thread; an answer that comes after the view is
// gone is dropped.
std::function<void(std::string)> evaluator(WebKitWebView* view) {
  auto weak = std::shared_ptr<GWeakRef>(new GWeakRef, [](GWeakRef* ref) {
    g_weak_ref_clear(ref);
    delete ref;
  });
  g_weak_ref_init(weak.get(), view);
  return [weak](std::string script) {
    post_to_main_thread([weak, script = std::move(script)] {
      if (GObjectPtr<WebKitWebView> alive{
              static_cast<WebKitWebView*>(g_weak_ref_get(weak.get()))}) {
        evaluate_in(alive.get(), script);
      }
    });
  };
}

// A text longer than the limit in UTF-16 units is longer in UTF-8 bytes too: it is known to be
// over the limit before any copy is made.
bool over_limit_before_copy(JSCValue* text) {
  GObjectPtr<JSCValue> length{jsc_value_object_get_property(text, "length")};
  return length && jsc_value_is_number(length.get()) &&
         jsc_value_to_double(length.get()) > static_cast<double>(bridge::kMaxCommandBytes);
}

void on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  auto* view = static_cast<WebKitWebView*>(data);
  ViewState* state = state_of(view);
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (!state || !jsc_value_is_string(value)) {
    return;
  }
  // Trust goes to the document that committed, not to a navigation still pending.
  const std::string address(committed_document_address(view));
  if (address.empty()) {
    return;
  }
  if (over_limit_before_copy(value)) {
    state->bridge->refuse_oversized_message(evaluator(view));
    return;
  }
  GBytesPtr text(jsc_value_to_string_as_bytes(value));
  if (!text) {
    return;
  }
  gsize size = 0;
  const auto* bytes = static_cast<const char*>(g_bytes_get_data(text.get(), &size));
  state->bridge->handle_fallback_message(std::string_view(bytes, size), address, state->labels,
                                         evaluator(view));
}

support::Result<void> register_ipc_scheme(WebKitWebContext* context, bridge::Bridge& bridge) {
  if (const auto* registered = static_cast<const bridge::Bridge*>(
          g_object_get_data(G_OBJECT(context), kContextBridgeKey))) {
    if (registered != &bridge) {
      return support::fail("the web context's ipc scheme belongs to another bridge");
    }
    return {};
  }
  // The handler lives as long as the context (for the default context, the process).
  webkit_web_context_register_uri_scheme(
      context, kIpcScheme, on_ipc_request, new IpcScheme(bridge),
      [](gpointer scheme) { delete static_cast<IpcScheme*>(scheme); });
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

  // Messages are trusted as coming from the document that committed.
  track_committed_document(view);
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
