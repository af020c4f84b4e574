// Feeds the Retry-After reader any header value a service could send, and checks what it makes
// of it against what the value says: nothing past the length bound, delta-seconds as their
// number (capped), and a date as a fixed moment, so the delay a second later is a second less.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "host/recovery.hpp"

namespace {

using namespace std::chrono_literals;

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "Retry-After check failed: %s\n", what);
    std::abort();
  }
}

// Midsummer, half a second past noon: a second later is the same year for two-digit years.
const std::chrono::system_clock::time_point kNow =
    std::chrono::sys_days{std::chrono::year{2026} / std::chrono::June / 21} + 12h + 500ms;

bool all_digits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view value(reinterpret_cast<const char*>(data), size);
  const auto delay = host::retry_after_delay(value, kNow);
  if (size > 64) {
    check(!delay, "a value past the bound was read");
    return 0;
  }
  if (!delay) {
    check(!all_digits(trimmed(value)), "delta-seconds were not read");
    return 0;
  }
  check(delay->count() >= 0, "a negative delay");
  const auto later = host::retry_after_delay(value, kNow + 1s);
  check(later.has_value(), "a value read now is not read a second later");
  if (all_digits(trimmed(value))) {
    std::string_view digits = trimmed(value);
    while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
    long long expected = 1'000'000'000;
    if (digits.size() <= 10) expected = std::min(expected, std::atoll(std::string(digits).c_str()));
    check(delay->count() == expected, "delta-seconds read as another number");
    check(*later == *delay, "delta-seconds changed with the time");
  } else {
    check(later->count() == std::max<long long>(delay->count() - 1, 0),
          "a date is not a fixed moment");
  }
  return 0;
}
