/*
 * Writes JSON values as compact text.
 */
#include "protocol/command.hpp"

namespace protocol {

std::string to_json_text(const nlohmann::json& value) {
  // Without `replace`, invalid UTF-8 would make `dump` throw.
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace protocol
