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
  // A pattern this program wrote itself, compiled when first matched: most runs never match one,
  // and compiling with Unicode classes brings in over 100 KiB of the library's tables. One that
  // fails to compile then matches nothing.
  static Regex deferred(std::string pattern);

  const std::string& pattern() const { return pattern_; }
  bool matches(std::string_view subject) const;

 private:
  struct Code;
  Regex(std::string pattern, std::shared_ptr<Code> code);
  const Code& code() const;

  std::string pattern_;
  std::shared_ptr<Code> code_;
};

}  // namespace shell
