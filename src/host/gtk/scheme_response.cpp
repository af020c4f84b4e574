/*
 * Builds the engine's response from a status, headers and bytes, then finishes the request with it
 * in the same call.
 */
#include "host/gtk/scheme_response.hpp"

#include <libsoup/soup.h>

namespace host::gtk {

void respond(WebKitURISchemeRequest* request, unsigned status, const HeaderList& headers,
             std::string_view content_type, support::GBytesPtr body) {
  const auto stream = support::adopt(g_memory_input_stream_new_from_bytes(body.get()));
  const auto response = support::adopt(webkit_uri_scheme_response_new(
      stream.get(), static_cast<gint64>(g_bytes_get_size(body.get()))));
  webkit_uri_scheme_response_set_status(response.get(), status, nullptr);
  SoupMessageHeaders* soup_headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // Appending keeps repeated names: two entries called "Set-Cookie" stay two headers.
  for (const auto& [name, value] : headers) {
    soup_message_headers_append(soup_headers, name.c_str(), value.c_str());
  }
  if (!content_type.empty()) {
    // The engine needs a null-terminated string, which a view does not promise, hence the copy.
    const std::string type(content_type);
    webkit_uri_scheme_response_set_content_type(response.get(), type.c_str());
  }
  webkit_uri_scheme_response_set_http_headers(response.get(), soup_headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

}  // namespace host::gtk
