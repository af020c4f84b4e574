/*
 * Holds a version as three numbers and two identifier lists, parsed from text and printed back.
 */
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "support/error.hpp"

namespace support {

// A Semantic Versioning 2.0.0 version.
struct SemanticVersion {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  // Split at the dots, without the leading dash; empty when absent.
  std::vector<std::string> pre_release;
  std::vector<std::string> build_metadata;

  std::string to_string() const;
  // Build metadata counts too: 1.0.0+a and 1.0.0+b are unequal.
  friend bool operator==(const SemanticVersion&, const SemanticVersion&) = default;
};

Result<SemanticVersion> parse_semantic_version(std::string_view text);

}  // namespace support
