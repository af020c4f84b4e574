#pragma once

#include <string_view>

// Page script texts, embedded at build time from the .js files beside this header.
namespace bridge::page_scripts {

extern const std::string_view kMessagePort;
extern const std::string_view kBridgeObject;
extern const std::string_view kTransport;
extern const std::string_view kMetadata;
extern const std::string_view kCore;
extern const std::string_view kPath;
extern const std::string_view kEvent;
extern const std::string_view kWindowDrag;
extern const std::string_view kWebviewPrint;
extern const std::string_view kGlobalApi;

}  // namespace bridge::page_scripts

namespace shell::page_scripts {

extern const std::string_view kLinkHandler;
extern const std::string_view kShellApi;

}  // namespace shell::page_scripts
