/*
 * Wraps PCRE2 so that a pattern is compiled at most once and then matched from several threads.
 * Copies of a Regex share one Code through a shared pointer, so they also share the compiled
 * result. Both compile and deferred lead to the same matches, which gets the code through code().
 */
#include "shell/regex.hpp"

#include <mutex>

// Must come before pcre2.h, which uses it to map the unsuffixed names to the 8-bit library.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

namespace shell {

namespace {

// Returns null on failure, with the error code and offset filled in.
pcre2_code* compile_code(const std::string& pattern, int& error_code, PCRE2_SIZE& error_offset) {
  return pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                       PCRE2_UTF | PCRE2_UCP, &error_code, &error_offset, nullptr);
}

}  // namespace

// Compiled now, or on first use for a deferred pattern (matches may run on several threads).
struct Regex::Code {
  explicit Code(pcre2_code* compiled) : compiled(compiled) {
    // Uses up the flag, so code() does not compile again and overwrite, and thereby leak, the
    // pointer given here.
    std::call_once(once, [] {});
  }
  Code() = default;
  // Freeing null does nothing, which covers a deferred pattern that was never matched or failed to
  // compile.
  ~Code() { pcre2_code_free(compiled); }
  Code(const Code&) = delete;
  Code& operator=(const Code&) = delete;
  std::once_flag once;
  pcre2_code* compiled = nullptr;
};

Regex::Regex(std::string pattern, std::shared_ptr<Code> code)
    : pattern_(std::move(pattern)), code_(std::move(code)) {}

Regex Regex::deferred(std::string pattern) {
  return Regex(std::move(pattern), std::make_shared<Code>());
}

const Regex::Code& Regex::code() const {
  // Other threads wait here until the first one has stored the pointer. A failed compilation
  // leaves it null and is not retried.
  std::call_once(code_->once, [this] {
    int error_code = 0;
    PCRE2_SIZE error_offset = 0;
    code_->compiled = compile_code(pattern_, error_code, error_offset);
  });
  return *code_;
}

support::Result<Regex> Regex::compile(std::string pattern) {
  int error_code = 0;
  PCRE2_SIZE error_offset = 0;
  pcre2_code* compiled = compile_code(pattern, error_code, error_offset);
  if (compiled == nullptr) {
    PCRE2_UCHAR buffer[256];
    pcre2_get_error_message(error_code, buffer, sizeof buffer);
    return support::fail(std::string(reinterpret_cast<const char*>(buffer)) + " at offset " +
                         std::to_string(error_offset));
  }
  return Regex(std::move(pattern), std::make_shared<Code>(compiled));
}

bool Regex::matches(std::string_view subject) const {
  pcre2_code* compiled = code().compiled;
  if (compiled == nullptr) {
    return false;
  }
  // Match data is written during a match, so each call makes its own; only the compiled code is
  // shared.
  std::unique_ptr<pcre2_match_data, decltype(&pcre2_match_data_free)> data(
      pcre2_match_data_create_from_pattern(compiled, nullptr), pcre2_match_data_free);
  if (data == nullptr) {
    return false;
  }
  // Subjects that are not valid UTF-8 make pcre2_match fail (negative), which is no match.
  const int result = pcre2_match(compiled, reinterpret_cast<PCRE2_SPTR>(subject.data()),
                                 subject.size(), 0, 0, data.get(), nullptr);
  // The search is not anchored, so the pattern b matches "abc".
  return result >= 0;
}

}  // namespace shell
