#pragma once

#include <cstddef>
#include <string_view>

// The names both ends of the command transport agree on: schemes, header names, the command
// name grammar and the channel group. The page scripts carry the same names.
namespace protocol {

// The `ipc` scheme and the message-port handler that carry commands.
inline constexpr std::string_view kIpcScheme = "ipc";
inline constexpr std::string_view kMessageHandler = "ipc";

// The host's own scheme: "host://localhost" is the origin of the host's own pages.
inline constexpr std::string_view kAssetScheme = "host";
inline constexpr std::string_view kAssetHost = "localhost";
inline constexpr std::string_view kAssetOrigin = "host://localhost";

// Request headers of an `ipc` command, and the reply header naming the outcome.
inline constexpr std::string_view kInvokeKeyHeader = "Host-Invoke-Key";
inline constexpr std::string_view kCallbackHeader = "Host-Callback";
inline constexpr std::string_view kErrorHeader = "Host-Error";
inline constexpr std::string_view kResponseHeader = "Host-Response";
// The message-port field that carries the invoke key.
inline constexpr std::string_view kInvokeKeyField = "__HOST_INVOKE_KEY__";
// The message-port field that carries the posting document's token, and the page global that
// holds it: 16 random bytes as 32 lowercase hex digits, made at document start.
inline constexpr std::string_view kDocumentTokenField = "__HOST_DOCUMENT_TOKEN__";
inline constexpr std::size_t kDocumentTokenLength = 32;

inline constexpr std::string_view kOctetStream = "application/octet-stream";
inline constexpr std::string_view kJson = "application/json";
inline constexpr std::string_view kTextPlain = "text/plain";

// A group command is named "plugin:<group>|<command>".
inline constexpr std::string_view kGroupPrefix = "plugin:";

// The channel group: large channel messages are fetched by the page with this command, naming
// the message in the channel id header; a channel value in arguments is "__CHANNEL__:<id>".
inline constexpr std::string_view kChannelGroup = "__HOST_CHANNEL__";
inline constexpr std::string_view kChannelFetchCommand = "plugin:__HOST_CHANNEL__|fetch";
inline constexpr std::string_view kChannelIdHeader = "Host-Channel-Id";
inline constexpr std::string_view kChannelPrefix = "__CHANNEL__:";

}  // namespace protocol
