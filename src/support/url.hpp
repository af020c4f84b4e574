#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "support/error.hpp"

namespace support {

// An absolute URL. All URL handling goes through this type so that the parser behind it
// (GLib's GUri today) can be replaced in one place.
class Url {
 public:
  static Result<Url> parse(std::string_view text);
  // Resolves `reference` against this URL by the rules for relative references.
  Result<Url> resolve(std::string_view reference) const;

  const std::string& text() const { return text_; }
  const std::string& scheme() const { return scheme_; }
  const std::string& host() const { return host_; }
  const std::string& path() const { return path_; }
  // The explicit port, else the scheme's default port, else none.
  std::optional<int> port_or_default() const;
  // "scheme://host[:port]" with the port left out when it is the scheme's default.
  std::string origin() const;
  bool same_origin(const Url& other) const;

  friend bool operator==(const Url& a, const Url& b) { return a.text_ == b.text_; }

 private:
  std::string text_;
  std::string scheme_;
  std::string host_;
  std::string path_;
  std::optional<int> port_;
};

std::optional<int> default_port(std::string_view scheme);

}  // namespace support
