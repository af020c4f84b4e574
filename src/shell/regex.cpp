#include "shell/regex.hpp"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

namespace shell {

struct Regex::Code {
  explicit Code(pcre2_code* compiled) : compiled(compiled) {}
  ~Code() { pcre2_code_free(compiled); }
  Code(const Code&) = delete;
  Code& operator=(const Code&) = delete;
  pcre2_code* compiled;
};

Regex::Regex(std::string pattern, std::shared_ptr<Code> code)
    : pattern_(std::move(pattern)), code_(std::move(code)) {}

support::Result<Regex> Regex::compile(std::string pattern) {
  int error_code = 0;
  PCRE2_SIZE error_offset = 0;
  pcre2_code* compiled = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                       PCRE2_UTF | PCRE2_UCP, &error_code, &error_offset, nullptr);
  if (compiled == nullptr) {
    PCRE2_UCHAR buffer[256];
    pcre2_get_error_message(error_code, buffer, sizeof buffer);
    return support::fail(std::string(reinterpret_cast<const char*>(buffer)) + " at offset " +
                         std::to_string(error_offset));
  }
  return Regex(std::move(pattern), std::make_shared<Code>(compiled));
}

bool Regex::matches(std::string_view subject) const {
  std::unique_ptr<pcre2_match_data, decltype(&pcre2_match_data_free)> data(
      pcre2_match_data_create_from_pattern(code_->compiled, nullptr), pcre2_match_data_free);
  // Subjects that are not valid UTF-8 make pcre2_match fail (negative), which is no match.
  const int result = pcre2_match(code_->compiled, reinterpret_cast<PCRE2_SPTR>(subject.data()),
                                 subject.size(), 0, 0, data.get(), nullptr);
  return result >= 0;
}

}  // namespace shell
