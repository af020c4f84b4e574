/*
 * Serves the asset scheme of a web context. Registration ties the scheme to a callback; for each
 * request the callback finds the location stored on the asking view, lets the web policy decide
 * the answer from it and the path, and passes that answer to the engine as a stream with headers.
 * It keeps no state of its own between requests.
 */
#include "host/gtk/asset_scheme.hpp"

#include <string>

#include "host/gtk/main_window.hpp"
#include "host/loop_fault.hpp"
#include "host/page_location.hpp"
#include "host/web_policy.hpp"
#include "protocol/names.hpp"
#include "support/glib_handle.hpp"

namespace host::gtk {
namespace {

using support::adopt;
using support::GBytesPtr;

constexpr const char* kScheme = "host";

void on_asset_request(WebKitURISchemeRequest* request, gpointer) {
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  // A request may have no view, and a view may have no stored location; both count as coming from
  // the asset origin.
  const auto* stored = view ? support::owned_data<std::string>(view, kPageLocationKey) : nullptr;
  auto location = support::Url::parse(stored ? *stored : protocol::kAssetOrigin);
  // A stored location that doesn't parse falls back too. The asset origin itself must parse, as
  // the result is used unchecked below.
  if (!location) location = support::Url::parse(protocol::kAssetOrigin);
  const char* path = webkit_uri_scheme_request_get_path(request);
  const web_policy::AssetResponse answer = web_policy::asset_response(*location, path ? path : "");

  // Copies the body, so the stream stays valid after this function's answer is gone.
  GBytesPtr body(g_bytes_new(answer.body.data(), answer.body.size()));
  auto stream = adopt(g_memory_input_stream_new_from_bytes(body.get()));
  auto response =
      adopt(webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(answer.body.size())));
  webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(answer.status),
                                        "Internal Server Error");
  webkit_uri_scheme_response_set_content_type(response.get(), answer.content_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", answer.content_type.c_str());
  soup_message_headers_append(headers, "Access-Control-Allow-Origin", answer.allow_origin.c_str());
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

}  // namespace

void register_asset_scheme(WebKitWebContext* context) {
  webkit_web_context_register_uri_scheme(context, kScheme, guarded_callback<on_asset_request>,
                                         nullptr, nullptr);
  // Lets pages of other origins make cross-origin requests to the scheme; the allow-origin header
  // of each answer then decides whether they may read it.
  webkit_security_manager_register_uri_scheme_as_cors_enabled(
      webkit_web_context_get_security_manager(context), kScheme);
}

}  // namespace host::gtk
