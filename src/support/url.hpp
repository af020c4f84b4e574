#pragma once

#include <memory>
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

  const std::string& text() const { return parts().text; }
  const std::string& scheme() const { return parts().scheme; }
  const std::string& host() const { return parts().host; }
  const std::string& path() const { return parts().path; }
  // The explicit port, else the scheme's default port, else none.
  std::optional<int> port_or_default() const;
  // "scheme://host[:port]" with the port left out when it is the scheme's default.
  std::string origin() const;
  bool same_origin(const Url& other) const;

  friend bool operator==(const Url& a, const Url& b) { return a.text() == b.text(); }

 private:
  struct Parts {
    std::string text;
    std::string scheme;
    std::string host;
    std::string path;
    std::optional<int> port;
  };
  const Parts& parts() const;

  // Parsed once and shared by every copy: an address can be long (a page can commit one with a
  // megabyte of fragment), and commands copy their origin.
  std::shared_ptr<const Parts> parts_;
};

std::optional<int> default_port(std::string_view scheme);

}  // namespace support
