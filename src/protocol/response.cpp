#include "protocol/response.hpp"

namespace protocol {

std::string_view Response::header(std::string_view name) const {
  for (const auto& [entry_name, value] : headers) {
    if (entry_name == name) {
      return value;
    }
  }
  return {};
}

}  // namespace protocol
