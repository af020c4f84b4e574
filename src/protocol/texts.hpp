#pragma once

#include <string>
#include <string_view>

// Every text the page receives from the native side of the transport, in one place.
namespace protocol {

// Admission.
std::string refused_text(std::string_view cmd);
std::string command_not_found_text(std::string_view command);
std::string group_not_found_text(std::string_view group);

// The `ipc` scheme.
inline constexpr std::string_view kBodyTooLargeText =
    "request body too large: the limit is 33554432 bytes (32 MiB)";
inline constexpr std::string_view kMethodNotAllowedText = "only POST and OPTIONS are allowed";
inline constexpr std::string_view kNoWebviewText = "failed to acquire webview reference";
inline constexpr std::string_view kUnknownContentTypeText = "unknown content type";
inline constexpr std::string_view kOriginNotUrlText = "Origin header is not a valid URL";
std::string content_type_not_implemented_text(std::string_view content_type);

// How a header of an `ipc` request fails: absent, not text, or not a number.
struct HeaderTexts {
  std::string_view missing;
  std::string_view not_text;
  std::string_view not_number = {};
};
inline constexpr HeaderTexts kInvokeKeyTexts{"missing Host-Invoke-Key header",
                                             "Host invoke key header value must be a string"};
inline constexpr HeaderTexts kOriginTexts{"missing Origin header",
                                          "Origin header value must be a string"};
inline constexpr HeaderTexts kCallbackTexts{"missing Host-Callback header",
                                            "Host callback header value must be a string",
                                            "Host callback header value must be a numeric string"};
inline constexpr HeaderTexts kErrorTexts{"missing Host-Error header",
                                         "Host error header value must be a string",
                                         "Host error header value must be a numeric string"};

// The message port.
inline constexpr std::string_view kMessageTooLargeText =
    "message too large: the limit is 33554432 bytes (32 MiB)";
inline constexpr std::string_view kNotMessageObjectText = "invalid type: expected a message object";
std::string missing_field_text(std::string_view field);
std::string not_string_field_text(std::string_view field);
std::string not_u32_field_text(std::string_view field);
inline constexpr std::string_view kBadOptionsText =
    "invalid type for `options`: expected an object or null";
inline constexpr std::string_view kBadBlockedFlagText =
    "invalid type for `options.customProtocolIpcBlocked`: expected a boolean";
inline constexpr std::string_view kBadHeadersText =
    "invalid type for `options.headers`: expected an object";
std::string invalid_header_text(std::string_view name, std::string_view shown_value);

// JSON from a page, on either carrier.
std::string json_too_deep_text(std::size_t limit);

// The channel group's fetch.
inline constexpr std::string_view kMissingChannelIdText = "missing channel id header";
inline constexpr std::string_view kDataNotFoundText = "data not found";
std::string invalid_channel_value_text(std::string_view shown_value);

}  // namespace protocol
