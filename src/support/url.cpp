/*
 * Parses URLs with GLib and keeps them in one normalised form. Url::parse checks the host, adjusts
 * the parts, builds a new GUri from them and stores its printed text beside the parts. resolve
 * lets GLib combine the addresses and sends the result through parse again, so it meets the same
 * checks. Comparison and origin then work on parts that are already normalised.
 */
#include "support/url.hpp"

#include <glib.h>

#include <algorithm>

#include "support/ascii.hpp"
#include "support/glib_handle.hpp"

namespace support {
namespace {

// ENCODED keeps percent-escapes in the path, query and fragment as written, and the same flags
// serve parsing and building, so they are not encoded a second time.
constexpr auto kParseFlags = static_cast<GUriFlags>(
    G_URI_FLAGS_ENCODED | G_URI_FLAGS_SCHEME_NORMALIZE | G_URI_FLAGS_HAS_PASSWORD);

// Characters a host may not contain (the URL standard's forbidden host code points).
bool is_valid_host(std::string_view host) {
  if (host.starts_with('[')) {
    return host.ends_with(']');
  }
  return std::ranges::none_of(host, [](unsigned char c) {
    return c <= 0x20 || c == 0x7F ||
           std::string_view("#%/:<>?@[\\]^|").find(static_cast<char>(c)) != std::string_view::npos;
  });
}

}  // namespace

// Also serves parse as the test for schemes that need a host and a path. The comparison is
// case-sensitive, so the scheme must be lower case.
std::optional<int> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

Result<Url> Url::parse(std::string_view text) {
  // GLib needs a terminated string, which a string_view does not promise.
  const std::string owned(text);
  GError* raw_error = nullptr;
  const GUriPtr uri(g_uri_parse(owned.c_str(), kParseFlags, &raw_error));
  // Wrapped only after the call, because g_uri_parse is what sets raw_error.
  const GErrorPtr error(raw_error);
  if (!uri) {
    return fail(error ? error->message : "invalid URL");
  }
  const char* host = g_uri_get_host(uri.get());
  if (host && !is_valid_host(host)) {
    return fail("invalid host in URL");
  }
  // A null host means no authority at all, an empty one an authority without a name. Both are
  // refused for schemes such as http, while "about:blank" passes.
  if ((host == nullptr || *host == '\0') && default_port(g_uri_get_scheme(uri.get()))) {
    return fail("URL has no host");
  }
  Parts parts;
  parts.scheme = ascii::to_lower(g_uri_get_scheme(uri.get()));
  parts.host = host ? ascii::to_lower(host) : std::string();
  parts.path = g_uri_get_path(uri.get());
  if (const int port = g_uri_get_port(uri.get()); port >= 0) {
    parts.port = port;
  }
  // Special schemes always have a path; the text is normalised to show it.
  if (host && parts.path.empty() && default_port(parts.scheme)) {
    parts.path = "/";
  }
  // A default port is dropped before the text is printed, so an https address with port 443 and
  // one without a port get the same text and compare equal.
  if (parts.port && parts.port == default_port(parts.scheme)) {
    parts.port.reset();
  }
  // Without a host, a path that starts with "//" would read back as an authority; it is
  // written behind "/." as URL serialisers do, so the text parses back to the same path.
  const bool needs_dot_prefix = host == nullptr && parts.path.starts_with("//");
  const std::string printed_path = needs_dot_prefix ? "/." + parts.path : parts.path;
  const GUriPtr normalised(
      g_uri_build(kParseFlags, parts.scheme.c_str(), g_uri_get_userinfo(uri.get()),
                  host ? parts.host.c_str() : nullptr, parts.port.value_or(-1),
                  printed_path.c_str(), g_uri_get_query(uri.get()), g_uri_get_fragment(uri.get())));
  const GCharPtr printed(g_uri_to_string(normalised.get()));
  if (!printed) {
    return fail("URL cannot be written back as text");
  }
  parts.text = printed.get();
  Url parsed;
  // The parts are const from here on, so copies of the Url can share them.
  parsed.parts_ = std::make_shared<const Parts>(std::move(parts));
  return parsed;
}

Result<Url> Url::resolve(std::string_view reference) const {
  const std::string owned(reference);
  GError* raw_error = nullptr;
  const GCharPtr resolved(
      g_uri_resolve_relative(text().c_str(), owned.c_str(), kParseFlags, &raw_error));
  const GErrorPtr error(raw_error);
  if (!resolved) {
    return fail(error ? error->message : "invalid URL");
  }
  return parse(resolved.get());
}

// A default-constructed Url has no parts. The static empty value lets the accessors return
// references that stay valid.
const Url::Parts& Url::parts() const {
  static const Parts kNone;
  return parts_ ? *parts_ : kNone;
}

std::optional<int> Url::port_or_default() const {
  return parts().port ? parts().port : default_port(scheme());
}

std::string Url::origin() const {
  std::string out = scheme() + "://" + host();
  if (parts().port) {
    out += ':' + std::to_string(*parts().port);
  }
  return out;
}

// Compares effective ports, so a port left out equals the scheme's default.
bool Url::same_origin(const Url& other) const {
  return scheme() == other.scheme() && host() == other.host() &&
         port_or_default() == other.port_or_default();
}

}  // namespace support
