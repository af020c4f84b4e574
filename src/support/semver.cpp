/*
 * Parses and prints semantic versions. parse_semantic_version cuts the text from the right, first
 * the build metadata and then the pre-release, so that only the three dotted numbers remain. The
 * helpers work on views into the caller's text, and the identifiers are copied into strings when
 * stored. The first broken rule ends the parse with an error that names the part. to_string puts
 * the pieces back in the same order.
 */
#include "support/semver.hpp"

#include <algorithm>
#include <limits>

namespace support {
namespace {

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

bool is_identifier_char(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

bool all_digits(std::string_view text) {
  return std::ranges::all_of(text, is_digit);
}

// A numeric part: digits only, no leading zero, fits in 64 bits.
Result<std::uint64_t> parse_number(std::string_view text, std::string_view what) {
  if (text.empty() || !all_digits(text)) {
    return fail("invalid " + std::string(what) + " version number");
  }
  if (text.size() > 1 && text.front() == '0') {
    return fail(std::string(what) + " version number has a leading zero");
  }
  std::uint64_t value = 0;
  for (char c : text) {
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tests before multiplying, so value * 10 + digit cannot wrap. With value 1844674407370955161,
    // a digit 5 still fits and gives the 64-bit maximum, while a digit 6 lowers the bound to
    // 1844674407370955160 and fails.
    if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) {
      return fail(std::string(what) + " version number is too large");
    }
    value = value * 10 + digit;
  }
  return value;
}

// Keeps empty parts, so callers can reject them: "1..2" gives "1", "" and "2", and an empty text
// gives one empty part.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) {
      return parts;
    }
    start = end + 1;
  }
}

Result<std::vector<std::string>> parse_identifiers(std::string_view text, bool numeric_rules,
                                                   std::string_view what) {
  std::vector<std::string> identifiers;
  for (std::string_view part : split(text, '.')) {
    if (part.empty() || !std::ranges::all_of(part, is_identifier_char)) {
      return fail("invalid " + std::string(what) + " identifier");
    }
    // Applies to pre-release identifiers but not to build metadata. There "01" is refused, while
    // "0" and "01a" pass.
    if (numeric_rules && part.size() > 1 && part.front() == '0' && all_digits(part)) {
      return fail(std::string(what) + " identifier has a leading zero");
    }
    identifiers.emplace_back(part);
  }
  return identifiers;
}

// Writes lead before the first identifier and a dot before the others; an empty list adds nothing,
// not even lead.
void join(std::string& out, char lead, const std::vector<std::string>& identifiers) {
  for (std::size_t i = 0; i < identifiers.size(); ++i) {
    out += i == 0 ? lead : '.';
    out += identifiers[i];
  }
}

}  // namespace

Result<SemanticVersion> parse_semantic_version(std::string_view text) {
  SemanticVersion version;
  std::string_view core = text;

  // Build metadata goes first because it may contain a dash: in "1.0.0+a-b" that dash must not
  // start a pre-release.
  if (const std::size_t plus = core.find('+'); plus != std::string_view::npos) {
    auto build = parse_identifiers(core.substr(plus + 1), false, "build metadata");
    if (!build) {
      return std::unexpected(build.error());
    }
    version.build_metadata = std::move(*build);
    core = core.substr(0, plus);
  }
  // The first dash ends the numbers; later ones belong to the identifiers, so "1.0.0-x-y" has the
  // single pre-release identifier "x-y".
  if (const std::size_t dash = core.find('-'); dash != std::string_view::npos) {
    auto pre = parse_identifiers(core.substr(dash + 1), true, "pre-release");
    if (!pre) {
      return std::unexpected(pre.error());
    }
    version.pre_release = std::move(*pre);
    core = core.substr(0, dash);
  }

  const auto numbers = split(core, '.');
  if (numbers.size() != 3) {
    return fail("a version has exactly three numbers: major.minor.patch");
  }
  auto major = parse_number(numbers[0], "major");
  if (!major) return std::unexpected(major.error());
  auto minor = parse_number(numbers[1], "minor");
  if (!minor) return std::unexpected(minor.error());
  auto patch = parse_number(numbers[2], "patch");
  if (!patch) return std::unexpected(patch.error());
  version.major = *major;
  version.minor = *minor;
  version.patch = *patch;
  return version;
}

std::string SemanticVersion::to_string() const {
  std::string out =
      std::to_string(major) + '.' + std::to_string(minor) + '.' + std::to_string(patch);
  join(out, '-', pre_release);
  join(out, '+', build_metadata);
  return out;
}

}  // namespace support
