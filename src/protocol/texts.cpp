#include "protocol/texts.hpp"

#include "protocol/names.hpp"

namespace protocol {
namespace {

// Reserves the full length first, so the three appends need at most one allocation.
std::string joined(std::string_view a, std::string_view b, std::string_view c) {
  std::string out;
  out.reserve(a.size() + b.size() + c.size());
  out.append(a).append(b).append(c);
  return out;
}

}  // namespace

std::string refused_text(std::string_view cmd) {
  return joined("Command ", cmd, " not allowed by ACL");
}

std::string command_not_found_text(std::string_view command) {
  return joined("Command ", command, " not found");
}

std::string group_not_found_text(std::string_view group) {
  return joined("plugin ", group, " not found");
}

std::string content_type_not_implemented_text(std::string_view content_type) {
  return joined("content type ", content_type, " is not implemented");
}

std::string too_many_requests_text(std::size_t most_requests) {
  return "too many requests waiting: the limit is " + std::to_string(most_requests) + " requests";
}

std::string too_many_messages_text(std::size_t most_messages, std::size_t most_units) {
  return "too many messages waiting: the limit is " + std::to_string(most_messages) +
         " messages and " + std::to_string(most_units) + " UTF-16 units";
}

std::string missing_field_text(std::string_view field) {
  return joined("missing field `", field, "`");
}

std::string not_string_field_text(std::string_view field) {
  return joined("invalid type for `", field, "`: expected a string");
}

std::string not_u32_field_text(std::string_view field) {
  return joined("invalid value for `", field, "`: expected an unsigned 32-bit integer");
}

// The value and its closing backtick are appended after joined, which takes only three pieces:
// name Origin and value x give "invalid header `Origin`: `x`".
std::string invalid_header_text(std::string_view name, std::string_view shown_value) {
  return joined("invalid header `", name, "`: `") + std::string(shown_value) + "`";
}

std::string json_too_deep_text(std::size_t limit) {
  return "JSON nested deeper than " + std::to_string(limit) + " levels";
}

std::string json_too_many_values_text(std::size_t limit) {
  return "JSON holds more than " + std::to_string(limit) + " values";
}

std::string invalid_channel_value_text(std::string_view shown_value) {
  return joined("invalid channel value `", shown_value, "`, expected a string in the `") +
         std::string(kChannelPrefix) + "ID` format";
}

}  // namespace protocol
