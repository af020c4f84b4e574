/*
 * Registers a URI scheme with the web context and passes each of its requests to a neutral
 * handler. The engine's callback gathers the window, method, address and headers into a bounded
 * head, wraps the request in an object that holds a reference to it, and gives that object to the
 * handler. The handler may then open and read the body in chunks, and finishes with either a
 * response or a failure. Both endings drop the body stream first.
 */
#include "host/webkitgtk/scheme_request.hpp"

#include <libsoup/soup.h>

#include <cstring>
#include <memory>
#include <string>

#include "host/loop_fault.hpp"
#include "support/glib_handle.hpp"

namespace host::webkitgtk {
namespace {

using support::GErrorPtr;
using support::GObjectPtr;

// A handler and the engine it looks views up in, for as long as the web context lives.
struct Registration {
  // A reference, not a copy: the engine must outlive the web context that owns this registration.
  // The handler beside it is a copy.
  WebEngine& engine;
  SchemeHandler handler;
};

// The headers, copied while the head stays within its limit; `head_bytes` counts what the
// address took already. False once past the limit, with no more copied.
bool copy_headers(WebKitURISchemeRequest* request, protocol::HeaderMap& map,
                  std::size_t head_bytes) {
  // A request without a header block counts as having no headers, which is within the limit.
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  if (headers == nullptr) return true;
  SoupMessageHeadersIter iter;
  soup_message_headers_iter_init(&iter, headers);
  const char* name = nullptr;
  const char* value = nullptr;
  while (soup_message_headers_iter_next(&iter, &name, &value)) {
    const std::string_view name_text(name ? name : "");
    const std::string_view value_text(value ? value : "");
    head_bytes += name_text.size() + value_text.size() + 4;  // ": " and the line's end
    if (head_bytes > protocol::kMaxRequestHeadBytes) return false;
    map.add(name_text, value_text);
  }
  return true;
}

std::string text_or_empty(const char* text) {
  return text ? std::string(text) : std::string();
}

// The engine's request, read and answered through the neutral interface.
class EngineSchemeRequest final : public SchemeRequest {
 public:
  // The added reference keeps the engine's request alive after the callback returns, so the
  // handler can answer later.
  EngineSchemeRequest(WebKitURISchemeRequest* request, SchemeHead head)
      : SchemeRequest(std::move(head)), request_(support::retain(request)) {}

  bool open_body() override {
    // The engine gives the POST body as a stream over bytes it already holds.
    body_.reset(webkit_uri_scheme_request_get_http_body(request_.get()));
    return body_ != nullptr;
  }

  support::Result<std::size_t> read_body(std::span<std::uint8_t> into) override {
    if (!body_) {
      // Zero means the end of the body. It is also the answer when open_body was not called or
      // found no body, and for reads after the end.
      return 0;
    }
    GError* raw_error = nullptr;
    // `into` must not be empty: a read of no bytes also returns 0 and would be taken as the end
    // below.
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

  void respond(protocol::Response response) override {
    body_.reset();
    // Taken before the move on the next line, which empties response.body; the stream's length is
    // still needed further down.
    const std::size_t size = response.body.size();
    // The body is moved to the heap and not copied. The GBytes wraps its storage, and the free
    // function deletes the vector once the last reference, the stream's included, is gone.
    auto* owned = new std::vector<std::uint8_t>(std::move(response.body));
    const support::GBytesPtr bytes(g_bytes_new_with_free_func(
        owned->data(), size,
        [](gpointer held) { delete static_cast<std::vector<std::uint8_t>*>(held); }, owned));
    const auto stream = support::adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
    const auto answer =
        support::adopt(webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(size)));
    webkit_uri_scheme_response_set_status(answer.get(), response.status, nullptr);
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    // Header names compare without regard to case, so "content-type" is recognised too. The
    // content type is set on the response and still appended with the other headers.
    for (const auto& [name, value] : response.headers) {
      // The engine takes the content type from the response, not from its headers.
      if (g_ascii_strcasecmp(name.c_str(), "Content-Type") == 0) {
        webkit_uri_scheme_response_set_content_type(answer.get(), value.c_str());
      }
      soup_message_headers_append(headers, name.c_str(), value.c_str());
    }
    webkit_uri_scheme_response_set_http_headers(answer.get(), headers);  // takes ownership
    webkit_uri_scheme_request_finish_with_response(request_.get(), answer.get());
  }

  void fail() override {
    body_.reset();
    // The page gets a failed load here, not a response with a status. The engine's call does not
    // take the error over, so the local owner frees it.
    GErrorPtr error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_CANCELLED, "request dropped"));
    webkit_uri_scheme_request_finish_error(request_.get(), error.get());
  }

 private:
  GObjectPtr<WebKitURISchemeRequest> request_;
  GObjectPtr<GInputStream> body_;  // null when there is no body or it has been read
};

void on_request(WebKitURISchemeRequest* request, gpointer data) {
  const auto& registration = *static_cast<const Registration*>(data);
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  SchemeHead head{
      .window =
          registration.engine.views.window_of(webkit_uri_scheme_request_get_web_view(request)),
      .method = method ? method : "GET",
  };
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  const std::size_t uri_bytes = uri ? std::strlen(uri) : 0;
  // An address over the limit by itself skips the header copy altogether, through the short
  // circuit. Otherwise its length is the starting count for the headers.
  head.oversized =
      uri_bytes > protocol::kMaxRequestHeadBytes || !copy_headers(request, head.headers, uri_bytes);
  // An oversized head goes to the handler with an empty address and path, and perhaps only some of
  // its headers, so `oversized` must be checked before the rest is relied on.
  if (!head.oversized) {
    head.uri = text_or_empty(uri);
    head.path = text_or_empty(webkit_uri_scheme_request_get_path(request));
  }
  registration.handler(std::make_unique<EngineSchemeRequest>(request, std::move(head)));
}

}  // namespace

void register_scheme(WebEngine& engine, std::string_view scheme, const SchemeHandler& handler) {
  const std::string name(scheme);
  // The context owns the Registration and deletes it through the last argument when it lets the
  // scheme go.
  webkit_web_context_register_uri_scheme(
      engine.context(), name.c_str(), guarded_callback<on_request>,
      new Registration{.engine = engine, .handler = handler},
      [](gpointer data) { delete static_cast<Registration*>(data); });
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(engine.context());
  webkit_security_manager_register_uri_scheme_as_secure(security, name.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, name.c_str());
}

}  // namespace host::webkitgtk
