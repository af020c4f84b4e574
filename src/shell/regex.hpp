#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "support/error.hpp"

namespace shell {

// A compiled PCRE2 expression with Unicode classes (\w matches any letter or digit).
class Regex {
 public:
  static support::Result<Regex> compile(std::string pattern);

  const std::string& pattern() const { return pattern_; }
  bool matches(std::string_view subject) const;

 private:
  struct Code;
  Regex(std::string pattern, std::shared_ptr<Code> code);

  std::string pattern_;
  std::shared_ptr<Code> code_;
};

}  // namespace shell
