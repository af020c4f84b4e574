#pragma once

#include <string>

#include "support/error.hpp"

namespace bridge {

// The per-run secret every command request must carry: 16 random bytes, Z85-encoded
// (20 characters).
support::Result<std::string> make_invoke_key();

}  // namespace bridge
