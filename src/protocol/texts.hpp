#pragma once

#include <string>
#include <string_view>

#include "protocol/command.hpp"
#include "support/static_text.hpp"

// Every text the page receives from the native side of the transport, in one place.
namespace protocol {
namespace detail {

// "the limit is N bytes (M MiB)", the MiB part only when the limit is a whole number of them.
inline constexpr std::size_t kMebibyte = std::size_t{1} << 20;
// These pieces are named constants because joined_text takes them as template arguments, where a
// string literal cannot be passed directly.
inline constexpr std::string_view kLimitIs = "the limit is ";
inline constexpr std::string_view kBytesOpen = " bytes (";
inline constexpr std::string_view kMebibytesClose = " MiB)";
inline constexpr std::string_view kBytes = " bytes";
// Both branches are built at compile time from kMaxCommandBytes. A limit of 2097152 would read
// "the limit is 2097152 bytes (2 MiB)", while 1500000 leaves a remainder and would read "the limit
// is 1500000 bytes".
inline constexpr std::string_view kLimitClause =
    kMaxCommandBytes % kMebibyte == 0
        ? support::joined_text<kLimitIs, support::decimal_text<kMaxCommandBytes>, kBytesOpen,
                               support::decimal_text<kMaxCommandBytes / kMebibyte>, kMebibytesClose>
        : support::joined_text<kLimitIs, support::decimal_text<kMaxCommandBytes>, kBytes>;
inline constexpr std::string_view kBodyTooLarge = "request body too large: ";
inline constexpr std::string_view kMessageTooLarge = "message too large: ";
// Spells out its own limit wording because kLimitClause is tied to kMaxCommandBytes, while the
// head is measured against kMaxRequestHeadBytes.
inline constexpr std::string_view kHeadTooLarge = "request head too large: the limit is ";
inline constexpr std::string_view kHeadLimitBytes = " bytes";

}  // namespace detail

// Admission.
std::string refused_text(std::string_view cmd);
std::string command_not_found_text(std::string_view command);
// Takes the bare group name, without the "plugin:" prefix: "shell" gives "plugin shell not found".
std::string group_not_found_text(std::string_view group);

// The `ipc` scheme.
inline constexpr std::string_view kBodyTooLargeText =
    support::joined_text<detail::kBodyTooLarge, detail::kLimitClause>;
// A request whose address and headers pass kMaxRequestHeadBytes, answered 431 at once.
inline constexpr std::string_view kHeadTooLargeText =
    support::joined_text<detail::kHeadTooLarge, support::decimal_text<kMaxRequestHeadBytes>,
                         detail::kHeadLimitBytes>;
inline constexpr std::string_view kMethodNotAllowedText = "only POST and OPTIONS are allowed";
inline constexpr std::string_view kNoWebviewText = "failed to acquire webview reference";
inline constexpr std::string_view kUnknownContentTypeText = "unknown content type";
inline constexpr std::string_view kOriginNotUrlText = "Origin header is not a valid URL";
std::string content_type_not_implemented_text(std::string_view content_type);
// A request with the run's key that finds every place the inbox keeps for its window taken.
std::string too_many_requests_text(std::size_t most_requests);

// How a header of an `ipc` request fails: absent, not text, or not a number.
struct HeaderTexts {
  // The views do not own their text. The entries below point at string literals, which live for
  // the whole run; an entry made from a temporary string would dangle.
  std::string_view missing;
  std::string_view not_text;
  // Stays empty for a header that is not read as a number, as in kInvokeKeyTexts and kOriginTexts.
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
    support::joined_text<detail::kMessageTooLarge, detail::kLimitClause>;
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
// A message with the run's key that finds every place the inbox keeps for its window taken.
std::string too_many_messages_text(std::size_t most_messages, std::size_t most_units);

// JSON from a page, on either carrier.
std::string json_too_deep_text(std::size_t limit);
// The wording is "more than", so the limit passed must be the highest count still accepted: 1000
// gives "JSON holds more than 1000 values".
std::string json_too_many_values_text(std::size_t limit);
// A constant rather than a built string, so naming this failure needs no further allocation.
inline constexpr std::string_view kJsonOutOfMemoryText = "not enough memory to read the JSON";

// The channel group's fetch.
inline constexpr std::string_view kMissingChannelIdText = "missing channel id header";
inline constexpr std::string_view kDataNotFoundText = "data not found";
// For abc the result is "invalid channel value `abc`, expected a string in the `__CHANNEL__:ID`
// format".
std::string invalid_channel_value_text(std::string_view shown_value);

}  // namespace protocol
