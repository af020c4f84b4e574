#include "host/gtk/bridge_gtk.hpp"

#include <libsoup/soup.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <exception>
#include <memory>
#include <string>
#include <thread>
#include <variant>

#include "host/gtk/committed_document.hpp"
#include "host/gtk/scheme_response.hpp"
#include "host/loop_fault.hpp"
#include "host/main_thread.hpp"
#include "protocol/names.hpp"
#include "protocol/texts.hpp"
#include "support/glib_handle.hpp"

namespace host::gtk {
namespace {

using support::GBytesPtr;
using support::GErrorPtr;
using support::GObjectPtr;
using support::retain;

// Data keys: the inbox on a web context whose `ipc` scheme is registered; the view's state on
// an attached web view.
constexpr const char* kContextInboxKey = "tessaline-inbox";
constexpr const char* kViewStateKey = "tessaline-bridge-view";
// How much of the request bodies is read in one turn of the main loop: the body stream is in
// memory, so this bounds how long one turn takes, not how long a read waits.
constexpr std::size_t kBodyBytesPerTurn = std::size_t{1} << 20;
// JSON longer than this is parsed off the main thread: the reader takes tens of milliseconds
// per MiB, and the window must not stop for it.
constexpr std::size_t kInlineParseBytes = std::size_t{64} << 10;

// What the bridge keeps on each attached web view.
struct ViewState {
  const bridge::Bridge* bridge = nullptr;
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

void finish(WebKitURISchemeRequest* request, bridge::IpcReply reply) {
  const std::string content_type(reply.header("Content-Type"));
  respond(request, reply.status, reply.headers, content_type, bytes_owning(std::move(reply.body)));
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
         jsc_value_to_double(length.get()) > static_cast<double>(protocol::kMaxCommandBytes);
}

// Runs `work` on a thread of its own, then `done` on the main thread. A fault in `work` is a
// fault of the loop, reported on the main thread instead of `done`.
void run_off_main_thread(std::function<void()> work, std::function<void()> done) {
  std::thread([work = std::move(work), done = std::move(done)]() mutable {
    std::exception_ptr fault;
    try {
      work();
    } catch (...) {
      fault = std::current_exception();
    }
    if (fault) {
      post_to_main_thread([fault] { guarded([fault] { std::rethrow_exception(fault); }); });
    } else {
      post_to_main_thread(std::move(done));
    }
  }).detach();
}

// Everything pages send to the native side through one web context, handled in arrival order
// across both carriers. `ipc` bodies are read one at a time, at most kBodyBytesPerTurn per turn
// of the main loop, and JSON longer than kInlineParseBytes is parsed on a worker thread while
// the rest waits. So a page that posts huge or deep input neither stops the window nor makes
// the process hold more than one command's input (of at most kMaxCommandBytes) at once.
class Inbox : public std::enable_shared_from_this<Inbox> {
 public:
  explicit Inbox(const bridge::Bridge& bridge) : bridge_(bridge) {}
  Inbox(const Inbox&) = delete;
  Inbox& operator=(const Inbox&) = delete;
  ~Inbox() {
    if (resume_source_ != 0) {
      g_source_remove(resume_source_);
    }
  }

  const bridge::Bridge& bridge() const { return bridge_; }

  void on_ipc_request(WebKitURISchemeRequest* request) {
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
    queue_.emplace_back(IpcItem{
        .request = retain(request),
        .stream = GObjectPtr<GInputStream>(webkit_uri_scheme_request_get_http_body(request)),
        .head = std::get<bridge::CommandHead>(std::move(start)),
        .labels = state->labels,
    });
    pump();
  }

  // `address` is the posting document's, taken when the message arrived.
  void on_port_message(WebKitWebView* view, JSCValue* text, std::string address,
                       const protocol::WebviewLabels& labels) {
    queue_.emplace_back(PortItem{
        .text = GObjectPtr<JSCValue>(static_cast<JSCValue*>(g_object_ref(text))),
        .address = std::move(address),
        .labels = labels,
        .evaluate = evaluator(view),
    });
    pump();
  }

 private:
  struct IpcItem {
    GObjectPtr<WebKitURISchemeRequest> request;
    GObjectPtr<GInputStream> stream;  // null when the request has no body
    bridge::CommandHead head;
    protocol::WebviewLabels labels;
    protocol::RawBytes body;
  };
  struct PortItem {
    GObjectPtr<JSCValue> text;  // the engine's own string; copied only when its turn comes
    std::string address;
    protocol::WebviewLabels labels;
    std::function<void(std::string)> evaluate;
  };
  using Item = std::variant<IpcItem, PortItem>;

  // Handles queued input until this turn's share of body reading is used or a parse runs on a
  // worker; then carries on in a later turn.
  void pump() {
    if (parsing_ || resume_source_ != 0) {
      return;
    }
    std::size_t budget = kBodyBytesPerTurn;
    while (!queue_.empty() && !parsing_) {
      const bool handled =
          std::visit([&](auto& item) { return handle(item, budget); }, queue_.front());
      if (!handled) {
        resume_source_ = g_idle_add(
            [](gpointer data) -> gboolean {
              guarded([data] {
                auto* self = static_cast<Inbox*>(data);
                self->resume_source_ = 0;
                self->pump();
              });
              return G_SOURCE_REMOVE;
            },
            this);
        return;
      }
    }
  }

  // False while the body is still being read; otherwise the item has left the queue.
  bool handle(IpcItem& item, std::size_t& budget) {
    support::Result<bool> complete = read_some(item, budget);
    if (complete && !*complete) {
      return false;
    }
    auto job = std::make_shared<IpcItem>(std::move(item));
    queue_.pop_front();
    if (!complete) {
      job->body = {};  // what was read goes before the answer is made
      bridge_.admit_ipc_command(std::unexpected(complete.error()), job->labels,
                                replier(job->request.get()));
      return true;
    }
    const bool json = job->head.body_kind == bridge::CommandHead::BodyKind::kJson;
    read_then_admit<support::Result<protocol::CommandRequest>>(
        json ? job->body.size() : 0,
        [job] { return bridge::complete_command(std::move(job->head), std::move(job->body)); },
        [this, job](support::Result<protocol::CommandRequest> command) {
          bridge_.admit_ipc_command(std::move(command), job->labels, replier(job->request.get()));
        });
    return true;
  }

  bool handle(PortItem& item, std::size_t&) {
    auto job = std::make_shared<PortItem>(std::move(item));
    queue_.pop_front();
    const auto admit = [this, job](bridge::Bridge::FallbackReading reading) {
      bridge_.admit_fallback_message(std::move(reading), job->address, job->labels,
                                     std::move(job->evaluate));
    };
    if (over_limit_before_copy(job->text.get())) {
      admit(support::fail(std::string(protocol::kMessageTooLargeText)));
      return true;
    }
    auto text = std::make_shared<GBytesPtr>(jsc_value_to_string_as_bytes(job->text.get()));
    job->text.reset();
    if (!*text) {
      return true;
    }
    gsize size = 0;
    g_bytes_get_data(text->get(), &size);
    read_then_admit<bridge::Bridge::FallbackReading>(
        size,
        [text] {
          gsize length = 0;
          const auto* data = static_cast<const char*>(g_bytes_get_data(text->get(), &length));
          auto reading = bridge::Bridge::read_fallback_message(std::string_view(data, length));
          text->reset();  // the text goes as soon as it is read
          return reading;
        },
        admit);
    return true;
  }

  // Reads a command's input with `read` (safe on any thread), then admits it with `admit` on
  // the main thread. Input longer than kInlineParseBytes is read on a worker while the inbox
  // waits.
  template <class Reading>
  void read_then_admit(std::size_t size, std::function<Reading()> read,
                       std::function<void(Reading)> admit) {
    if (size <= kInlineParseBytes) {
      admit(read());
      return;
    }
    parsing_ = true;
    auto reading = std::make_shared<Reading>();
    run_off_main_thread([reading, read = std::move(read)] { *reading = read(); },
                        [self = shared_from_this(), reading, admit = std::move(admit)] {
                          admit(std::move(*reading));
                          self->parsing_ = false;
                          self->pump();
                        });
  }

  // True when the body is complete; fails on a read error or a body over the limit, whose
  // rest is then never read.
  static support::Result<bool> read_some(IpcItem& item, std::size_t& budget) {
    while (item.stream) {
      if (budget == 0) {
        return false;
      }
      // One byte past the limit is enough to know the body is over it.
      const std::size_t room = protocol::kMaxCommandBytes + 1 - item.body.size();
      const std::size_t wanted = std::min(budget, room);
      const std::size_t before = item.body.size();
      item.body.resize(before + wanted);
      GError* raw_error = nullptr;
      const gssize read = g_input_stream_read(item.stream.get(), item.body.data() + before, wanted,
                                              nullptr, &raw_error);
      item.body.resize(before + static_cast<std::size_t>(std::max<gssize>(read, 0)));
      if (read < 0) {
        GErrorPtr error(raw_error);
        return support::fail(error ? error->message : "failed to read the request body");
      }
      if (read == 0) {
        item.stream.reset();
        break;
      }
      budget -= static_cast<std::size_t>(read);
      if (item.body.size() > protocol::kMaxCommandBytes) {
        return support::fail(std::string(protocol::kBodyTooLargeText));
      }
    }
    return true;
  }

  const bridge::Bridge& bridge_;
  std::deque<Item> queue_;
  bool parsing_ = false;
  guint resume_source_ = 0;
};

// The inbox of a web context whose `ipc` scheme is registered.
Inbox* inbox_of(WebKitWebContext* context) {
  auto* held = support::owned_data<std::shared_ptr<Inbox>>(context, kContextInboxKey);
  return held ? held->get() : nullptr;
}

void on_ipc_request(WebKitURISchemeRequest* request, gpointer data) {
  static_cast<Inbox*>(data)->on_ipc_request(request);
}

void on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  auto* view = static_cast<WebKitWebView*>(data);
  const ViewState* state = state_of(view);
  Inbox* inbox = inbox_of(webkit_web_view_get_context(view));
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (!state || !inbox || !jsc_value_is_string(value)) {
    return;
  }
  // Trust goes to the document that committed, not to a navigation still pending.
  std::string address(committed_document_address(view));
  if (address.empty()) {
    return;
  }
  inbox->on_port_message(view, value, std::move(address), state->labels);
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
  auto held = std::make_unique<std::shared_ptr<Inbox>>(std::make_shared<Inbox>(bridge));
  Inbox* inbox = held->get();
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
  support::set_owned_data(view, kViewStateKey, std::make_unique<ViewState>(&bridge, labels));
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
