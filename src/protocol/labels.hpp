#pragma once

#include <string>

namespace protocol {

// The labels of the web view a script list or a request belongs to.
struct WebviewLabels {
  std::string window = "main";
  std::string webview = "main";
};

}  // namespace protocol
